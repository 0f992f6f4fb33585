#include "printing/check_page.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "printing/check_canvas.h"
#include "printing/micr_e13b.h"
#include "printing/micr_line.h"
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

QString Joined(const QString& a, const QString& b) { return TrimRight(a) + ' ' + TrimRight(b); }

QString Joined(const QString& a, const QString& b, const QString& c) {
  return TrimRight(a) + ' ' + TrimRight(b) + ' ' + TrimRight(c);
}

// The amount line: "The Sum of: " + words + two blanks + figures at |size| points on one
// line, or on two when it is wider than |room|: the first line breaks at the last blank
// that lets it fit, and the second line carries the rest of the words and the figures, which
// are never broken. Empty when neither fits at this size.
std::vector<BlockLine> AmountLines(CheckCanvas& canvas, const QString& words,
                                   const QString& figures, double size, int room) {
  const QString head = "The Sum of: " + words;
  const QString tail = "  " + figures;
  canvas.SetSize(size);
  if (canvas.TextWidth(head + tail) <= room) return {{head + tail, size}};
  for (qsizetype blank = head.lastIndexOf(u' '); blank > 0;
       blank = head.lastIndexOf(u' ', blank - 1)) {
    if (canvas.TextWidth(head.left(blank)) > room) continue;
    const QString rest = head.mid(blank + 1) + tail;
    if (canvas.TextWidth(rest) > room) return {};  // earlier breaks only make it longer
    return {{head.left(blank), size}, {rest, size}};
  }
  return {};
}

}  // namespace

PrinterMetrics ReadPrinterMetrics(const QPaintDevice& device) {
  return PrinterMetrics{device.width(), device.logicalDpiX(), device.logicalDpiY()};
}

QString InstalledMicrFamily() {
  return QFontDatabase::hasFamily(kMicrFontFamily) ? QString(kMicrFontFamily) : QString();
}

void PaintCheckPage(QPainter& painter, const TelephoneCheck& check, const PageGeometry& geometry,
                    const QString& micrFamily) {
  CheckCanvas canvas(painter, geometry.printable);
  const int originX = static_cast<int>(std::lround(geometry.sheetOrigin.x()));
  const int originY = static_cast<int>(std::lround(geometry.sheetOrigin.y()));
  const int sheetWidth = static_cast<int>(std::lround(geometry.sheetWidthInches * geometry.dpiX));
  const auto across = [&](int tenths) { return originX + Tenths(tenths, geometry.dpiX); };
  const auto down = [&](int tenths) { return originY + Tenths(tenths, geometry.dpiY); };
  const auto ofPage = [&](int tenths) { return originX + Tenths(tenths, sheetWidth); };
  const QString payorName = Joined(check.firstName, check.lastName);
  const QString dateText = DateText(check.date);
  const auto block = [&](int x, int y, std::span<const BlockLine> lines) {
    return canvas.BlockOut(canvas.Fit(x, y, lines), lines);
  };

  canvas.SetFont(kTextFamily, 12, QFont::Normal);

  // Payor block, top left.
  const BlockLine payor[] = {
      {payorName}, {check.address}, {Joined(check.city, check.state, check.zip)}};
  block(across(1), down(1), payor);

  // Bank block from the middle of the page.
  const BlockLine bank[] = {{check.bankName},
                            {check.bankAddress},
                            {Joined(check.bankCity, check.bankState, check.bankZip)}};
  block(ofPage(5), down(1), bank);

  // Check number, ending at the right edge of the printable area.
  const QString checkNumber = Trim(check.checkNumber);
  canvas.SetSize(14);
  const BlockLine number[] = {{checkNumber, 14}};
  block(canvas.Bounds().left() + canvas.Bounds().width() - canvas.TextWidth(checkNumber), down(1),
        number);

  const BlockLine date[] = {{dateText}};
  block(across(70), down(9), date);
  const BlockLine payee[] = {{"Pay To the Order of: " + check.payee}};
  block(across(1), down(12), payee);

  // The amount in words and figures: one line, or two, set smaller only when even two lines
  // cannot hold it. The amount field pads its figures on the left; the blanks are not part
  // of the amount.
  QString figures = check.amountText;
  while (!figures.isEmpty() && figures.front() == ' ') figures.remove(0, 1);
  {
    const int x = std::max(across(1), canvas.Bounds().left());
    const int room = canvas.Bounds().left() + canvas.Bounds().width() - x;
    std::vector<BlockLine> lines;
    for (double size = 12; lines.empty(); size *= 0.98) {
      lines = AmountLines(canvas, check.amountWords, figures, size, room);
      if (lines.empty() && size < 1)
        lines = {{"The Sum of: " + check.amountWords + "  " + figures, size}};
    }
    block(x, down(15), lines);
  }

  // The lower blocks end above the clear band, whatever their font makes of their height.
  const int bandTop =
      originY +
      static_cast<int>(std::floor((kCheckHeightInches - kClearBandInches) * geometry.dpiY));
  const int limit = bandTop - geometry.dpiY / 32;
  const auto raised = [limit](CheckCanvas::Placement& first, CheckCanvas::Placement* second) {
    int bottom = first.y + first.height;
    if (second != nullptr) bottom = std::max(bottom, second->y + second->height);
    if (bottom <= limit) return;
    first.y -= bottom - limit;
    if (second != nullptr) second->y -= bottom - limit;
  };

  // Memo block.
  const BlockLine memoWord[] = {{"MEMO"}};
  const BlockLine memo[] = {{"Telephone check payment", 8},
                            {"as per " + payorName, 8},
                            {"Customer verbal authorization " + dateText, 8}};
  CheckCanvas::Placement memoWordAt = canvas.Fit(across(1), down(24), memoWord);
  CheckCanvas::Placement memoAt = canvas.Fit(across(8), down(24), memo);
  raised(memoWordAt, &memoAt);
  canvas.BlockOut(memoWordAt, memoWord);
  canvas.BlockOut(memoAt, memo);

  // Notice to the bank.
  const BlockLine notice[] = {
      {"SIGNATURE NOT REQUIRED", 14},
      {"Your depositor has authorized this payment to payee.", 8},
      {"Payee to hold you harmless for payment of this document.", 8},
      {"This document shall be deposited only to the credit of payee", 8},
      {"and absence of endorsement is guaranteed by payee's bank.", 8},
  };
  CheckCanvas::Placement noticeAt = canvas.Fit(ofPage(6), down(20), notice);
  raised(noticeAt, nullptr);
  canvas.BlockOut(noticeAt, notice);
  canvas.SetSize(12);

  // MICR line, by position from the sheet's right edge.
  const MicrLayout micr = LayOutMicrLine(check);
  const double baseline = geometry.SheetY(kCheckHeightInches - kMicrBaselineInches);
  const auto positionLeft = [&](int position) {
    return geometry.SheetX(MicrPositionLeftInches(position, geometry.sheetWidthInches));
  };
  if (!micrFamily.isEmpty()) {
    // The font's characters fill their 1/8 in advance and stand on the baseline.
    canvas.SetFont(micrFamily, 17, QFont::Bold);
    for (const MicrCharacter& c : micr.characters) {
      painter.drawText(QPointF(positionLeft(c.position), baseline), QString(c.symbol));
    }
  } else {
    // The built-in characters are centred in their positions.
    const double inset = (kE13BPitchInches - kE13BWidthInches) / 2 * geometry.dpiX;
    const double top = baseline - kE13BHeightInches * geometry.dpiY;
    for (const MicrCharacter& c : micr.characters) {
      DrawE13BCharacter(painter, QPointF(positionLeft(c.position) + inset, top),
                        E13BSymbolFor(c.symbol), geometry.dpiX, geometry.dpiY);
    }
  }
}

}  // namespace payquill
