// The printed check measured from the PDF itself: the MICR line rendered at 1200 dpi and
// measured from the sheet's edges, and every word's box from pdftotext, on printers with and
// without physical offsets.
//
// A printer's physical offsets reach the print run the way they do for a real printer: a
// QPrinter whose page layout has margins draws with its origin at the printable area's
// corner, and QPrinter in full-page mode draws with its origin at the sheet's corner while
// its margins still bound the printable area. The PDF printer is such a QPrinter, and its
// PDF shows the whole sheet, so what is measured there is what the paper would carry.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "printing/telephone_check.h"
#include "textutil/amount_words.h"

namespace payquill {
namespace {

constexpr int kDpi = 1200;
constexpr double kSheetWidth = 8.5;  // US Letter

// Positions are counted from the sheet's right edge, 1/8 in each, position 1 beginning
// 5/16 in from the edge.
double PositionLeft(int position) { return kSheetWidth - 5.0 / 16 - position / 8.0; }
double PositionRight(int position) { return PositionLeft(position) + 1.0 / 8; }

constexpr double kCheckBottom = 3.5;
constexpr double kBandTop = kCheckBottom - 5.0 / 8;
constexpr double kBaseline = kCheckBottom - 3.0 / 16;
constexpr double kTolerance = 1.0 / 32;

QByteArray RunTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  EXPECT_TRUE(tool.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": "
                                << tool.readAllStandardError().toStdString();
  return tool.readAllStandardOutput();
}

class PdfPrinter final : public PrinterSelection {
 public:
  explicit PdfPrinter(QPrinter& printer) : printer_(printer) {}
  QPaintDevice* Select(QWidget*) override { return &printer_; }

 private:
  QPrinter& printer_;
};

// A printer: its margins (the physical offsets) in inches, and whether it draws from the
// sheet's corner.
struct Printer {
  const char* name;
  QMarginsF margins;
  bool fullPage = false;
};

void PrintTo(const Printer& p, std::ostream* os) { *os << p.name; }

const Printer kPrinters[] = {
    {"NoOffsets", QMarginsF(0, 0, 0, 0)},
    {"QuarterInch", QMarginsF(0.25, 0.25, 0.25, 0.25)},
    {"Uneven", QMarginsF(0.31, 0.17, 0.19, 0.42)},
    {"FullPageUneven", QMarginsF(0.31, 0.17, 0.19, 0.42), true},
};

void Configure(QPrinter& printer, const Printer& p, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setResolution(kDpi);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageMargins(p.margins, QPageLayout::Inch);
  printer.setFullPage(p.fullPage);
}

TelephoneCheck TypedCheck() {
  TelephoneCheck check;
  check.firstName = "Mary";
  check.lastName = "Jones";
  check.address = "77 Elm Road";
  check.city = "Madison";
  check.state = "WI";
  check.zip = "53703";
  check.bankName = "Lakeshore Savings";
  check.bankAddress = "400 State St";
  check.bankCity = "Madison";
  check.bankState = "WI";
  check.bankZip = "53703";
  check.abaNumber = "021000021";
  check.accountNumber = "987654";
  check.checkNumber = "1001";
  check.amountText = "1234.50";
  check.amountWords = "One Thousand Two Hundred Thirty-Four and 50/100";
  check.payee = "Acme Hardware";
  check.date = QDate(2026, 12, 15);
  return check;
}

// The inked pixels of a strip of the first page, rendered at kDpi: the full width of the
// sheet, from |top| to |bottom| inches down.
class Strip {
 public:
  Strip(const QString& pdf, const QString& scratch, double top, double bottom) : top_(top) {
    const int y = int(top * kDpi);
    const int height = int((bottom - top) * kDpi);
    RunTool("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-f", "1", "-l", "1", "-x", "0",
                         "-y", QString::number(y), "-W", QString::number(int(kSheetWidth * kDpi)),
                         "-H", QString::number(height), "-singlefile", pdf, scratch});
    image_ = QImage(scratch + ".pgm").convertToFormat(QImage::Format_Grayscale8);
  }
  bool Valid() const { return !image_.isNull(); }
  bool Ink(int x, int y) const { return image_.constScanLine(y)[x] < 128; }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  double Inches(int pixel) const { return double(pixel) / kDpi; }
  double Down(int row) const { return top_ + double(row) / kDpi; }

 private:
  double top_;
  QImage image_;
};

class PrintedCheck : public ::testing::TestWithParam<Printer> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

// The MICR line stands where the standard puts it, measured from the sheet, and the clear
// band holds nothing else.
TEST_P(PrintedCheck, MicrLineStandsInItsPositionsAndAloneInTheClearBand) {
  const QString pdf = dir_.filePath("check.pdf");
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, GetParam(), pdf);
  PdfPrinter selection(printer);
  PrintOptions options;
  options.micrFamily.clear();  // the built-in outlines, as on a machine without a MICR font
  ASSERT_EQ(PrintTelephoneCheck(TypedCheck(), selection, nullptr, options).status,
            PrintResult::Status::kPrinted);

  // From a little above the clear band to a little below the check.
  const Strip strip(pdf, dir_.filePath("band"), kBandTop - 0.1, kCheckBottom + 0.1);
  ASSERT_TRUE(strip.Valid());

  // The rows and columns that carry ink inside the clear band.
  int firstRow = -1, lastRow = -1;
  std::vector<bool> inkedColumn(strip.Width(), false);
  for (int y = 0; y < strip.Height(); ++y) {
    if (strip.Down(y) < kBandTop) continue;
    for (int x = 0; x < strip.Width(); ++x) {
      if (!strip.Ink(x, y)) continue;
      if (firstRow < 0) firstRow = y;
      lastRow = y;
      inkedColumn[x] = true;
    }
  }
  ASSERT_GE(firstRow, 0) << "no MICR line";

  // The characters' bottoms 3/16 in above the check's bottom edge; 0.117 in tall.
  const double bottom = strip.Down(lastRow + 1);
  EXPECT_NEAR(bottom, kBaseline, kTolerance);
  EXPECT_NEAR(bottom - strip.Down(firstRow), 0.117, 2.0 / kDpi);

  // Runs of inked columns; a gap of 0.1 in or more is a blank position.
  struct Run {
    double left, right;
  };
  std::vector<Run> fields;
  for (int x = 0; x < strip.Width();) {
    if (!inkedColumn[x]) {
      ++x;
      continue;
    }
    int end = x;
    int lastInk = x;
    while (end < strip.Width() && end - lastInk < 0.1 * kDpi) {
      if (inkedColumn[end]) lastInk = end;
      ++end;
    }
    fields.push_back({strip.Inches(x), strip.Inches(lastInk + 1)});
    x = end;
  }
  // The auxiliary On-Us field, the routing field, the On-Us field.
  ASSERT_EQ(fields.size(), 3u);
  // The opening Transit symbol in position 43, the closing one in 33: each character is
  // 0.091 in wide and centred in its 0.125 in position.
  const double inset = (0.125 - 0.091) / 2;
  EXPECT_NEAR(fields[1].left, PositionLeft(43) + inset, kTolerance);
  EXPECT_NEAR(fields[1].right, PositionRight(33) - inset, kTolerance);
  // The check number's field ends with its On-Us symbol at 45 and starts at 50 ("C1001C").
  EXPECT_NEAR(fields[0].right, PositionRight(45) - inset, kTolerance);
  EXPECT_NEAR(fields[0].left, PositionLeft(50) + inset, kTolerance);
  // The account number from 31, its On-Us symbol in 25, inside the On-Us field 14-32.
  EXPECT_NEAR(fields[2].left, PositionLeft(31) + inset, kTolerance);
  EXPECT_NEAR(fields[2].right, PositionRight(25) - inset, kTolerance);

  // Nothing but the MICR line in the clear band: every inked pixel of the band lies in the
  // line's own rows and between its first and last positions.
  const double lineLeft = PositionLeft(50) - kTolerance;
  const double lineRight = PositionRight(25) + kTolerance;
  const double lineTop = kBaseline - 0.117 - kTolerance;
  const double lineBottom = kBaseline + kTolerance;
  int stray = 0;
  for (int y = 0; y < strip.Height(); ++y) {
    const double down = strip.Down(y);
    if (down < kBandTop) continue;
    for (int x = 0; x < strip.Width(); ++x) {
      if (!strip.Ink(x, y)) continue;
      const double across = strip.Inches(x);
      const bool inLine =
          down >= lineTop && down <= lineBottom && across >= lineLeft && across <= lineRight;
      if (!inLine) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
}

// One word of pdftotext's boxes, in points.
struct Word {
  double xMin, yMin, xMax, yMax;
  QString text;
};

// The words of each page of |pdf|.
std::vector<std::vector<Word>> WordsByPage(const QString& pdf) {
  const QString boxes = QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}));
  std::vector<std::vector<Word>> pages;
  const QRegularExpression word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<)re");
  for (const QString& page : boxes.split("<page ").mid(1)) {
    std::vector<Word>& words = pages.emplace_back();
    for (const QRegularExpressionMatch& m : word.globalMatch(page)) {
      words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble(), m.captured(5)});
    }
  }
  return pages;
}

// Amounts from one cent to the largest the words can say, in both languages: every word of
// the page lies inside the printable area and above the clear band, the figures print whole,
// and every word of the amount is on the page in its order.
TEST_P(PrintedCheck, EveryWordAndTheFiguresStayInsideThePrintableArea) {
  const double amounts[] = {0.01,         0.99,         1,           12.34,      1234.5,
                            77777.77,     1000001.01,   7777777.77,  9999999.99, 77777777.77,
                            123456789.12, 777777777.77, 999999999.99};
  std::vector<TelephoneCheck> checks;
  std::vector<QString> words;
  for (const WordsLanguage language : {WordsLanguage::kEnglish, WordsLanguage::kGerman}) {
    for (const double amount : amounts) {
      TelephoneCheck check = TypedCheck();
      check.amountText = QString::number(amount, 'f', 2);
      check.amountWords = QString::fromStdString(AmountToWords(amount, language));
      ASSERT_FALSE(check.amountWords.isEmpty()) << amount;
      words.push_back(check.amountWords);
      checks.push_back(check);
    }
  }
  const QString pdf = dir_.filePath("amounts.pdf");
  QPrinter printer(QPrinter::HighResolution);
  Configure(printer, GetParam(), pdf);
  PdfPrinter selection(printer);
  ASSERT_EQ(PrintTelephoneChecks(checks, selection).status, PrintResult::Status::kPrinted);

  const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
  const double slack = 0.5;  // points: pdftotext rounds its boxes
  const std::vector<std::vector<Word>> pages = WordsByPage(pdf);
  ASSERT_EQ(pages.size(), checks.size());
  for (size_t page = 0; page < pages.size(); ++page) {
    const QString& figures = checks[page].amountText;
    QStringList onPage;
    for (const Word& w : pages[page]) {
      onPage << w.text;
      EXPECT_GE(w.xMin, printable.left() - slack)
          << figures.toStdString() << " " << w.text.toStdString();
      EXPECT_LE(w.xMax, printable.right() + slack)
          << figures.toStdString() << " " << w.text.toStdString();
      EXPECT_GE(w.yMin, printable.top() - slack)
          << figures.toStdString() << " " << w.text.toStdString();
      EXPECT_LE(w.yMax, kBandTop * 72) << figures.toStdString() << " " << w.text.toStdString();
    }
    EXPECT_TRUE(onPage.contains(figures)) << figures.toStdString();
    // The words of the amount, in order, among the page's words.
    const QStringList expected = words[page].split(' ', Qt::SkipEmptyParts);
    const QString joined = onPage.join(' ');
    EXPECT_TRUE(joined.contains(expected.join(' ') + ' ' + figures))
        << figures.toStdString() << ": " << joined.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, PrintedCheck, ::testing::ValuesIn(kPrinters),
                         [](const ::testing::TestParamInfo<Printer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace payquill
