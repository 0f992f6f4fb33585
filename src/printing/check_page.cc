#include "printing/check_page.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>

#include "printing/micr_e13b.h"
#include "printing/telephone_check.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

// The face of every text but the MICR line. No such family is installed on most machines;
// the system's font matching then picks one.
constexpr char kTextFamily[] = "Ariel";

// Every position on the page is a whole number of tenths of an inch, or tenths of the page
// width. Working in tenths with integer arithmetic gives the exact truncation toward zero
// of x * resolution, whatever binary floating point would make of 0.1, 0.6 or 2.4.
// Operands are non-negative, so '/' truncates toward zero.
int Tenths(int tenths, int pixels) { return tenths * pixels / 10; }

// Trailing characters with codes 32 and below are dropped: blanks and control characters.
// UTF-8 continuation bytes are all above 127, so trimming the bytes trims the characters.
QString TrimRight(const QString& text) {
  return QString::fromStdString(TrimRightText(text.toStdString()));
}

// Leading and trailing characters with codes 32 and below are dropped.
QString Trim(const QString& text) {
  return QString::fromStdString(TrimLeftText(TrimRightText(text.toStdString())));
}

QString DateText(const QDate& date) {
  if (!date.isValid()) return QString();
  return QLocale::system().toString(date, QLocale::ShortFormat);
}

// Text output on the printer's canvas with the size kept between blocks, as the page is
// described: positions give the top-left corner of the text's cell.
class CheckCanvas {
 public:
  explicit CheckCanvas(QPainter& canvas) : canvas_(canvas) {}

  void SetFont(const QString& family, int points, QFont::Weight weight) {
    QFont font(family);
    font.setPointSize(points);
    font.setWeight(weight);
    canvas_.setFont(font);
  }
  void SetSize(int points) {
    QFont font = canvas_.font();
    font.setPointSize(points);
    canvas_.setFont(font);
  }
  int Size() const { return canvas_.font().pointSize(); }

  // The height of one line: the text "Wg" measured in the font in effect.
  int LineHeight() const { return canvas_.fontMetrics().size(Qt::TextSingleLine, "Wg").height(); }
  int TextWidth(const QString& text) const { return canvas_.fontMetrics().horizontalAdvance(text); }

  void TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    canvas_.drawText(x, y + canvas_.fontMetrics().ascent(), text);
  }

 private:
  QPainter& canvas_;
};

QString Joined(const QString& a, const QString& b) { return TrimRight(a) + ' ' + TrimRight(b); }

QString Joined(const QString& a, const QString& b, const QString& c) {
  return TrimRight(a) + ' ' + TrimRight(b) + ' ' + TrimRight(c);
}

}  // namespace

QString MicrLineText(const TelephoneCheck& check) {
  return "  C" + Trim(check.checkNumber) + "C A" + Trim(check.abaNumber) + "A " +
         Trim(check.accountNumber) + "C";
}

PrinterMetrics ReadPrinterMetrics(const QPaintDevice& device) {
  return PrinterMetrics{device.width(), device.logicalDpiX(), device.logicalDpiY()};
}

QString InstalledMicrFamily() {
  return QFontDatabase::hasFamily(kMicrFontFamily) ? QString(kMicrFontFamily) : QString();
}

void PaintCheckPage(QPainter& painter, const TelephoneCheck& check, const PrinterMetrics& metrics,
                    const QString& micrFamily) {
  CheckCanvas canvas(painter);
  const auto across = [&](int tenths) { return Tenths(tenths, metrics.dpiX); };
  const auto down = [&](int tenths) { return Tenths(tenths, metrics.dpiY); };
  const auto ofPage = [&](int tenths) { return Tenths(tenths, metrics.pageWidth); };
  const QString payorName = Joined(check.firstName, check.lastName);
  const QString dateText = DateText(check.date);

  canvas.SetFont(kTextFamily, 12, QFont::Normal);
  const int h = canvas.LineHeight();

  // Payor block, top left.
  int y = down(1);
  canvas.TextOut(across(1), y, payorName);
  y += h;
  canvas.TextOut(across(1), y, check.address);
  y += h;
  canvas.TextOut(across(1), y, Joined(check.city, check.state, check.zip));

  // Bank block from the middle of the page.
  y = down(1);
  canvas.TextOut(ofPage(5), y, check.bankName);
  y += h;
  canvas.TextOut(ofPage(5), y, check.bankAddress);
  y += h;
  canvas.TextOut(ofPage(5), y, Joined(check.bankCity, check.bankState, check.bankZip));

  // Check number, ending at the right edge of the printable area.
  int keptSize = canvas.Size();
  canvas.SetSize(14);
  const QString checkNumber = Trim(check.checkNumber);
  canvas.TextOut(metrics.pageWidth - canvas.TextWidth(checkNumber), down(1), checkNumber);
  canvas.SetSize(keptSize);

  canvas.TextOut(across(70), down(9), dateText);
  canvas.TextOut(across(1), down(12), "Pay To the Order of: " + check.payee);
  // The amount field pads its figures on the left; the blanks are not part of the amount.
  QString figures = check.amountText;
  while (!figures.isEmpty() && figures.front() == ' ') figures.remove(0, 1);
  canvas.TextOut(across(1), down(15), "The Sum of: " + check.amountWords + "  " + figures);

  // Memo block.
  canvas.TextOut(across(1), down(24), "MEMO");
  keptSize = canvas.Size();
  canvas.SetSize(8);
  const int h8 = canvas.LineHeight();
  y = down(24);
  canvas.TextOut(across(8), y, "Telephone check payment");
  y += h8;
  canvas.TextOut(across(8), y, "as per " + payorName);
  y += h8;
  canvas.TextOut(across(8), y, "Customer verbal authorization " + dateText);
  canvas.SetSize(keptSize);

  // Notice to the bank.
  keptSize = canvas.Size();
  canvas.SetSize(14);
  const int h14 = canvas.LineHeight();
  y = down(20);
  canvas.TextOut(ofPage(6), y, "SIGNATURE NOT REQUIRED");
  y += h14;
  canvas.SetSize(8);
  canvas.TextOut(ofPage(6), y, "Your depositor has authorized this payment to payee.");
  const int notice8 = canvas.LineHeight();
  y += notice8;
  canvas.TextOut(ofPage(6), y, "Payee to hold you harmless for payment of this document.");
  y += notice8;
  canvas.TextOut(ofPage(6), y, "This document shall be deposited only to the credit of payee");
  y += notice8;
  canvas.TextOut(ofPage(6), y, "and absence of endorsement is guaranteed by payee's bank.");
  canvas.SetSize(keptSize);

  // MICR line.
  const QString micr = MicrLineText(check);
  if (!micrFamily.isEmpty()) {
    canvas.SetFont(micrFamily, 17, QFont::Bold);
    canvas.TextOut(across(8), down(30), micr);
  } else {
    DrawE13BText(painter, QPointF(across(8), down(30)), micr, metrics.dpiX, metrics.dpiY);
  }
}

}  // namespace payquill
