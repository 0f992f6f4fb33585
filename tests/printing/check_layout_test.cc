// Where the print run puts each text, measured on a recording device with chosen metrics.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLocale>

#include "printing/check_page.h"
#include "printing/micr_e13b.h"
#include "printing/micr_line.h"
#include "printing/page_geometry.h"
#include "printing/recording_device.h"
#include "printing/telephone_check.h"

namespace payquill {
namespace {

using testing::RecordedText;
using testing::RecordingDevice;

// Answers the print dialog for the user: a device, or nullptr for Cancel.
class ScriptedSelection final : public PrinterSelection {
 public:
  explicit ScriptedSelection(QPaintDevice* device) : device_(device) {}
  QPaintDevice* Select(QWidget*) override {
    ++calls;
    return device_;
  }
  int calls = 0;

 private:
  QPaintDevice* device_;
};

TelephoneCheck TypedCheck() {
  TelephoneCheck check;
  check.firstName = "John  ";  // trailing blanks: dropped before the last name
  check.lastName = "Smith";
  check.address = "12 Main St  ";  // trailing blanks: printed as typed
  check.city = "Springfield  ";
  check.state = "IL";
  check.zip = "62701 ";
  check.bankName = "First Prairie Bank";
  check.bankAddress = "1 Bank Plaza";
  check.bankCity = "Chicago";
  check.bankState = "IL";
  check.bankZip = "60601";
  check.abaNumber = "123456789";
  check.accountNumber = "987654";
  check.checkNumber = " 1001 ";
  check.amountText = "1234.50";
  check.amountWords = "words the user typed over";  // printed as it stands
  check.payee = "Acme Corp";
  check.date = QDate(2026, 12, 15);
  return check;
}

QFont TextFont(int points) {
  QFont font("Ariel");
  font.setPointSize(points);
  return font;
}

int LineHeight(int points, const QPaintDevice& device) {
  return QFontMetrics(TextFont(points), &device).size(Qt::TextSingleLine, "Wg").height();
}

// The width of the date text at 12 points: a date that would end past the printable area
// ends at its right edge instead ("15 Dec 2026" in the C locale reaches 8.07 in).
int DateWidth(const QString& date, const QPaintDevice& device) {
  return QFontMetrics(TextFont(12), &device).horizontalAdvance(date);
}

// The widest line of the notice block, measured in its fonts on |device|.
int NoticeWidth(const QPaintDevice& device) {
  int widest = QFontMetrics(TextFont(14), &device).horizontalAdvance("SIGNATURE NOT REQUIRED");
  for (const char* line : {"Your depositor has authorized this payment to payee.",
                           "Payee to hold you harmless for payment of this document.",
                           "This document shall be deposited only to the credit of payee",
                           "and absence of endorsement is guaranteed by payee's bank."}) {
    widest = std::max(widest, QFontMetrics(TextFont(8), &device).horizontalAdvance(line));
  }
  return widest;
}

struct Expected {
  QString text;
  int points;
  QPoint topLeft;
};

struct Metrics {
  int dpi;
  int pageWidth;
};

void PrintTo(const Metrics& m, std::ostream* os) {
  *os << m.dpi << " dpi, page width " << m.pageWidth;
}

class CheckLayout : public ::testing::TestWithParam<Metrics> {};

// Every text of the page, in the order of the page's table, at its truncated position.
TEST_P(CheckLayout, PutsEveryTextAtItsPosition) {
  const int dpi = GetParam().dpi;
  const int pw = GetParam().pageWidth;
  const auto in = [dpi](int tenths) { return tenths * dpi / 10; };
  RecordingDevice device(dpi, pw, 11 * dpi);
  ScriptedSelection selection(&device);

  const PrintResult result = PrintTelephoneCheck(TypedCheck(), selection);
  ASSERT_EQ(result.status, PrintResult::Status::kPrinted) << result.message.toStdString();

  const int h = LineHeight(12, device);
  const int h8 = LineHeight(8, device);
  const int h14 = LineHeight(14, device);
  const QString date = QLocale::system().toString(QDate(2026, 12, 15), QLocale::ShortFormat);
  const int numberWidth = QFontMetrics(TextFont(14), &device).horizontalAdvance("1001");
  const int bank = pw * 5 / 10;
  // The notice block starts at 0.6 of the page width unless its widest line would then reach
  // past the printable area: the block then ends at its right edge.
  const int notice = std::min(pw * 6 / 10, pw - NoticeWidth(device));
  const std::vector<Expected> page = {
      {"John Smith", 12, {in(1), in(1)}},
      {"12 Main St  ", 12, {in(1), in(1) + h}},
      {"Springfield IL 62701", 12, {in(1), in(1) + 2 * h}},
      {"First Prairie Bank", 12, {bank, in(1)}},
      {"1 Bank Plaza", 12, {bank, in(1) + h}},
      {"Chicago IL 60601", 12, {bank, in(1) + 2 * h}},
      {"1001", 14, {pw - numberWidth, in(1)}},
      {date, 12, {std::min(in(70), pw - DateWidth(date, device)), in(9)}},
      {"Pay To the Order of: Acme Corp", 12, {in(1), in(12)}},
      {"The Sum of: words the user typed over  1234.50", 12, {in(1), in(15)}},
      {"MEMO", 12, {in(1), in(24)}},
      {"Telephone check payment", 8, {in(8), in(24)}},
      {"as per John Smith", 8, {in(8), in(24) + h8}},
      {"Customer verbal authorization " + date, 8, {in(8), in(24) + 2 * h8}},
      {"SIGNATURE NOT REQUIRED", 14, {notice, in(20)}},
      {"Your depositor has authorized this payment to payee.", 8, {notice, in(20) + h14}},
      {"Payee to hold you harmless for payment of this document.", 8, {notice, in(20) + h14 + h8}},
      {"This document shall be deposited only to the credit of payee",
       8,
       {notice, in(20) + h14 + 2 * h8}},
      {"and absence of endorsement is guaranteed by payee's bank.",
       8,
       {notice, in(20) + h14 + 3 * h8}},
  };
  for (const Expected& e : page) {
    const std::vector<RecordedText> found = device.TextsEqualTo(e.text);
    ASSERT_EQ(found.size(), 1u) << e.text.toStdString();
    EXPECT_EQ(device.TopLeft(found[0]), e.topLeft) << e.text.toStdString();
    EXPECT_EQ(found[0].font.pointSize(), e.points) << e.text.toStdString();
    EXPECT_EQ(found[0].font.family(), "Ariel") << e.text.toStdString();
    EXPECT_FALSE(found[0].font.bold()) << e.text.toStdString();
  }
  // Nothing else is printed as text: the MICR line is drawn from outlines here.
  EXPECT_EQ(device.Engine().texts.size(), page.size());
  EXPECT_EQ(device.Engine().begins, 1);
  EXPECT_EQ(device.Engine().ends, 1);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, CheckLayout,
                         ::testing::Values(Metrics{600, 4800}, Metrics{300, 2400},
                                           Metrics{203, 1699}),
                         [](const ::testing::TestParamInfo<Metrics>& info) {
                           return std::to_string(info.param.dpi) + "dpi";
                         });

// The positions the page is known by, written out rather than computed.
TEST(CheckLayoutEdges, KnownPositionsAt600And300PixelsPerInch) {
  RecordingDevice device600(600, 4800, 6600);
  ScriptedSelection selection600(&device600);
  ASSERT_EQ(PrintTelephoneCheck(TypedCheck(), selection600).status, PrintResult::Status::kPrinted);
  const QString date = QLocale::system().toString(QDate(2026, 12, 15), QLocale::ShortFormat);
  EXPECT_EQ(device600.TopLeft(device600.TextsEqualTo(date).at(0)),
            QPoint(std::min(4200, 4800 - DateWidth(date, device600)), 540));
  EXPECT_EQ(device600.TopLeft(device600.TextsEqualTo("Pay To the Order of: Acme Corp").at(0)),
            QPoint(60, 720));
  EXPECT_EQ(device600.TopLeft(device600.TextsEqualTo("First Prairie Bank").at(0)).x(), 2400);
  // The notice would start at 0.6 of the width (2880), but its widest line would then end
  // past the printable area: the block moves left, its lines still aligned, to end at 4800.
  const int noticeX = device600.TopLeft(device600.TextsEqualTo("SIGNATURE NOT REQUIRED").at(0)).x();
  EXPECT_LT(noticeX, 2880);
  EXPECT_EQ(noticeX + NoticeWidth(device600), 4800);
  EXPECT_EQ(
      device600
          .TopLeft(
              device600.TextsEqualTo("Your depositor has authorized this payment to payee.").at(0))
          .x(),
      noticeX);

  RecordingDevice device300(300, 2400, 3300);
  ScriptedSelection selection300(&device300);
  ASSERT_EQ(PrintTelephoneCheck(TypedCheck(), selection300).status, PrintResult::Status::kPrinted);
  EXPECT_EQ(device300.TopLeft(device300.TextsEqualTo("John Smith").at(0)), QPoint(30, 30));
  EXPECT_EQ(device300.TopLeft(device300.TextsEqualTo(date).at(0)),
            QPoint(std::min(2100, 2400 - DateWidth(date, device300)), 270));
}

// The left edge of MICR position |position| on a device |width| pixels wide: positions are
// 1/8 in wide and counted from the right edge, position 1 beginning 5/16 in from it.
double PositionLeft(int position, int width, int dpi) {
  return width - (5.0 / 16 + position / 8.0) * dpi;
}

// The positions of "C1001C A123456789A 987654C": the check number's field ends at 45, the
// opening Transit stands at 43, the account number starts at 31 after the blank at 32.
std::vector<int> TypedCheckPositions() {
  std::vector<int> positions;
  for (int p = 50; p >= 45; --p) positions.push_back(p);
  for (int p = 43; p >= 33; --p) positions.push_back(p);
  for (int p = 31; p >= 25; --p) positions.push_back(p);
  return positions;
}

// Without a MICR font the line is drawn glyph by glyph from the E-13B outlines: On-Us for
// "C", Transit for "A", each character centred in its position, the bottoms 3/16 in above
// the check's bottom edge (3.5 in down).
TEST(CheckLayoutMicr, DrawsTheLineFromOutlinesInItsPositions) {
  for (const int dpi : {600, 300}) {
    RecordingDevice device(dpi, 8 * dpi + dpi / 2, 11 * dpi);
    QPainter painter(&device);
    PaintCheckPage(painter, TypedCheck(), ReadPageGeometry(device), QString());
    painter.end();

    const QString symbols = "C1001CA123456789A987654C";
    ASSERT_EQ(MicrLineText(TypedCheck()), "  C1001C A123456789A 987654C");
    const std::vector<int> positions = TypedCheckPositions();
    const std::vector<QPainterPath>& paths = device.Engine().paths;
    ASSERT_EQ(paths.size(), positions.size()) << dpi;
    for (size_t i = 0; i < positions.size(); ++i) {
      const E13BSymbol symbol = E13BSymbolFor(symbols[i]);
      const double boxLeft = PositionLeft(positions[i], device.width(), dpi) + 0.017 * dpi;
      QPainterPath expected = E13BOutline(symbol, dpi, dpi);
      expected.translate(boxLeft, (3.5 - 3.0 / 16 - 0.117) * dpi);
      const QRectF drawn = paths[i].boundingRect();
      EXPECT_TRUE(paths[i] == expected) << dpi << " position " << positions[i];
      // Every character ends 0.091 in into its box, 0.017 in short of its position's end.
      EXPECT_NEAR(drawn.right(), PositionLeft(positions[i] - 1, device.width(), dpi) - 0.017 * dpi,
                  1e-6);
      EXPECT_NEAR(drawn.bottom(), (3.5 - 3.0 / 16) * dpi, 1e-6);
    }
    EXPECT_EQ(E13BSymbolFor('C'), E13BSymbol::kOnUs);
    EXPECT_EQ(E13BSymbolFor('A'), E13BSymbol::kTransit);
  }
}

// With a MICR font installed each character is text in that font, 17 points bold, drawn on
// the baseline 3/16 in above the check's bottom edge from its position's left edge. Any
// installed family stands in for the MICR font here.
TEST(CheckLayoutMicr, SetsTheLineInTheMicrFontWhenInstalled) {
  RecordingDevice device(600, 5100, 6600);
  QPainter painter(&device);
  PaintCheckPage(painter, TypedCheck(), ReadPageGeometry(device), "DejaVu Sans");
  painter.end();

  const QString symbols = "C1001CA123456789A987654C";
  const std::vector<int> positions = TypedCheckPositions();
  std::vector<RecordedText> micr;
  for (const RecordedText& t : device.Engine().texts) {
    if (t.font.family() == "DejaVu Sans") micr.push_back(t);
  }
  ASSERT_EQ(micr.size(), positions.size());
  for (size_t i = 0; i < micr.size(); ++i) {
    EXPECT_EQ(micr[i].text, QString(symbols[i]));
    EXPECT_EQ(micr[i].font.pointSize(), 17);
    EXPECT_TRUE(micr[i].font.bold());
    EXPECT_NEAR(micr[i].baseline.x(), PositionLeft(positions[i], 5100, 600), 1e-6);
    EXPECT_NEAR(micr[i].baseline.y(), (3.5 - 3.0 / 16) * 600, 1e-6);
  }
  EXPECT_TRUE(device.Engine().paths.empty());
}

TEST(CheckLayoutEmpty, EmptyFieldsPrintAsEmptyTexts) {
  RecordingDevice device(600, 4800, 6600);
  ScriptedSelection selection(&device);
  ASSERT_EQ(PrintTelephoneCheck(TelephoneCheck(), selection).status, PrintResult::Status::kPrinted);
  // The payor line is the blank between the names; the MICR line only its symbols.
  EXPECT_EQ(device.TopLeft(device.TextsEqualTo(" ").at(0)), QPoint(60, 60));
  EXPECT_EQ(device.TextsEqualTo("Pay To the Order of: ").size(), 1u);
  EXPECT_EQ(device.TextsEqualTo("The Sum of:   ").size(), 1u);
  EXPECT_EQ(device.TextsEqualTo("as per  ").size(), 1u);
  EXPECT_EQ(device.Engine().paths.size(), 5u);  // "  CC AA C"
}

TEST(PrintRun, CancellingTheDialogPrintsNothing) {
  RecordingDevice device(600, 4800, 6600);
  ScriptedSelection cancelled(nullptr);
  const PrintResult result = PrintTelephoneCheck(TypedCheck(), cancelled);
  EXPECT_EQ(result.status, PrintResult::Status::kCancelled);
  EXPECT_TRUE(result.message.isEmpty());
  EXPECT_EQ(cancelled.calls, 1);
  EXPECT_EQ(device.Engine().begins, 0);
  EXPECT_TRUE(device.Engine().texts.empty());
}

TEST(PrintRun, ARefusedJobIsReportedAndNothingIsDrawn) {
  RecordingDevice device(600, 4800, 6600);
  device.Engine().acceptJobs = false;
  ScriptedSelection selection(&device);
  const PrintResult result = PrintTelephoneCheck(TypedCheck(), selection);
  EXPECT_EQ(result.status, PrintResult::Status::kFailed);
  EXPECT_TRUE(result.message.startsWith("The check could not be printed"))
      << result.message.toStdString();
  EXPECT_TRUE(device.Engine().texts.empty());
  EXPECT_TRUE(device.Engine().paths.empty());
}

}  // namespace
}  // namespace payquill
