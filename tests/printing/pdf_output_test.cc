// Real output: the print run on a PDF printer, read back with poppler's tools, and the
// standard print dialog answered with "Print to File".
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "printing/telephone_check.h"

namespace payquill {
namespace {

class PrinterAnswer final : public PrinterSelection {
 public:
  explicit PrinterAnswer(QPrinter& printer) : printer_(printer) {}
  QPaintDevice* Select(QWidget*) override { return &printer_; }

 private:
  QPrinter& printer_;
};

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
  check.abaNumber = "123456789";
  check.accountNumber = "987654";
  check.checkNumber = "1001";
  check.amountText = "1234.50";
  check.amountWords = "One Thousand Two Hundred Thirty-Four and 50/100";
  check.payee = "Acme Hardware";
  check.date = QDate(2026, 12, 15);
  return check;
}

// Runs a poppler tool; returns its standard output, or fails the test.
QByteArray RunTool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  EXPECT_TRUE(tool.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tool.exitCode(), 0) << program.toStdString() << ": "
                                << tool.readAllStandardError().toStdString();
  return tool.readAllStandardOutput();
}

// The words of the PDF's first page that reach beyond its right or bottom edge.
QStringList WordsOffThePage(const QString& pdf) {
  const QString boxes = QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}));
  const QRegularExpressionMatch page =
      QRegularExpression(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re").match(boxes);
  EXPECT_TRUE(page.hasMatch());
  const double width = page.captured(1).toDouble();
  const double height = page.captured(2).toDouble();
  QStringList off;
  const QRegularExpression word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<)re");
  for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
    if (m.captured(3).toDouble() > width || m.captured(4).toDouble() > height) {
      off << m.captured(5);
    }
  }
  return off;
}

void ConfigurePdf(QPrinter& printer, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}

// The number of dark pixels of |image| in a rectangle given in inches from the page's corner.
int InkIn(const QImage& image, double dpi, QRectF inches) {
  const QRect r(QPoint(int(inches.left() * dpi), int(inches.top() * dpi)),
                QPoint(int(inches.right() * dpi) - 1, int(inches.bottom() * dpi) - 1));
  int ink = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++ink;
  return ink;
}

TEST(PdfOutput, APrintedCheckHoldsItsTextsAndAMicrBand) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath("check.pdf");
  QPrinter printer(QPrinter::HighResolution);
  ConfigurePdf(printer, pdf);
  PrinterAnswer answer(printer);

  const PrintResult result = PrintTelephoneCheck(TypedCheck(), answer);
  ASSERT_EQ(result.status, PrintResult::Status::kPrinted) << result.message.toStdString();

  const QString text = QString::fromUtf8(RunTool("pdftotext", {"-layout", pdf, "-"}));
  for (const char* expected :
       {"Mary Jones", "77 Elm Road", "Madison WI 53703", "Lakeshore Savings", "400 State St",
        "1001", "Pay To the Order of: Acme Hardware",
        "The Sum of: One Thousand Two Hundred Thirty-Four and 50/100", "MEMO",
        "Telephone check payment", "as per Mary Jones", "Customer verbal authorization",
        "SIGNATURE NOT REQUIRED", "Your depositor has authorized this payment to payee.",
        "Payee to hold you harmless for payment of this document.",
        "This document shall be deposited only to the credit of payee",
        "and absence of endorsement is guaranteed by payee's bank."}) {
    EXPECT_TRUE(text.contains(expected)) << expected << "\n--- page text ---\n"
                                         << text.toStdString();
  }
  EXPECT_EQ(WordsOffThePage(pdf), QStringList());
  // pdftotext collapses the two blanks between words and figures.
  EXPECT_TRUE(text.contains(QRegularExpression("and 50/100 +1234\\.50\\n"))) << text.toStdString();
  EXPECT_EQ(QString::fromUtf8(RunTool("pdfinfo", {pdf})).count(QRegularExpression("Pages: +1\\b")),
            1);

  // The MICR line is outlines, not text: look at the rendered page. Its 28 positions run
  // from position 50 (1.9375 in from the sheet's left edge) to position 25 (ending 5.1875 in
  // from it), the characters' bottoms 3.3125 in down, wherever the printable area starts.
  constexpr double kDpi = 100;
  RunTool("pdftoppm", {"-r", "100", "-gray", "-png", "-singlefile", pdf, dir.filePath("page")});
  const QImage page(dir.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  const double left = 1.9375;
  const double top = 3.3125 - 0.117;
  const int band = InkIn(page, kDpi, QRectF(left, top, 26 * 0.125, 0.117));
  EXPECT_GT(band, 26 * 0.125 * 0.117 * kDpi * kDpi * 0.25);  // a quarter of the band inked
  // The positions left of the line, and the strips above and below it, stay white.
  EXPECT_EQ(InkIn(page, kDpi, QRectF(left - 0.5, top, 0.49, 0.117)), 0);
  EXPECT_EQ(InkIn(page, kDpi, QRectF(left, top + 0.14, 3.5, 0.18)), 0);
  EXPECT_EQ(InkIn(page, kDpi, QRectF(left, top - 0.1, 3.5, 0.09)), 0);
}

TEST(PdfOutput, AnUnwritableFileIsReportedAsAFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath("no such folder/check.pdf");
  QPrinter printer(QPrinter::HighResolution);
  ConfigurePdf(printer, pdf);
  PrinterAnswer answer(printer);

  const PrintResult result = PrintTelephoneCheck(TypedCheck(), answer);
  EXPECT_EQ(result.status, PrintResult::Status::kFailed);
  EXPECT_TRUE(result.message.contains(pdf)) << result.message.toStdString();
  EXPECT_FALSE(QFile::exists(pdf));
}

// Answers the next modal dialog, once it is shown, by accepting or rejecting it.
void AnswerDialogSoon(bool accept) {
  QTimer::singleShot(0, [accept] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      AnswerDialogSoon(accept);  // not shown yet
      return;
    }
    if (accept) {
      dialog->accept();
    } else {
      dialog->reject();
    }
  });
}

TEST(PrintDialog, PrintToFileFromTheDialogWritesThePdf) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath("from-dialog.pdf");
  PrintDialogSelection selection;
  selection.Printer().setOutputFileName(pdf);  // the dialog offers "Print to File"

  AnswerDialogSoon(true);
  const PrintResult result = PrintTelephoneCheck(TypedCheck(), selection);
  ASSERT_EQ(result.status, PrintResult::Status::kPrinted) << result.message.toStdString();
  const QString text = QString::fromUtf8(RunTool("pdftotext", {"-layout", pdf, "-"}));
  EXPECT_TRUE(text.contains("SIGNATURE NOT REQUIRED")) << text.toStdString();
  EXPECT_EQ(WordsOffThePage(pdf), QStringList());
}

// The page reaches 8.3 in across: the dialog offers Letter, on which all of it fits.
TEST(PrintDialog, OffersLetterPaperWhereTheWholePageFits) {
  PrintDialogSelection selection;
  EXPECT_EQ(selection.Printer().pageLayout().pageSize().id(), QPageSize::Letter);
}

TEST(PrintDialog, CancellingTheDialogWritesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath("cancelled.pdf");
  PrintDialogSelection selection;
  selection.Printer().setOutputFileName(pdf);

  AnswerDialogSoon(false);
  const PrintResult result = PrintTelephoneCheck(TypedCheck(), selection);
  EXPECT_EQ(result.status, PrintResult::Status::kCancelled);
  EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
}  // namespace payquill
