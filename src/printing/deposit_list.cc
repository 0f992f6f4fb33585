/*
 * Lays out a table of checks over as many pages as it needs and prints it as one job.
 * PrintDepositList gets a device from the selection, opens the job on it and hands the job's
 * painter to PaintDepositList, which measures, paginates and draws. Amounts stay integer cents
 * until CentsText turns them into text. One column enum indexes the titles, cell texts, widths and
 * left edges, so all of these must keep its order.
 */
#include "printing/deposit_list.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <array>

#include "printing/page_geometry.h"
#include "printing/selected_printer.h"

namespace payquill {
namespace {

constexpr char kFamily[] = "Ariel";  // as on the check: the system's font matching picks one
constexpr double kTitlePoints = 14;
constexpr double kTextPoints = 9;

QFont Font(double points, bool bold) {
  QFont font(kFamily);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// The seven columns, left to right.
enum Column { kDate, kNumber, kPayor, kPayee, kAmount, kRouting, kAccount, kColumns };

constexpr std::array<const char*, kColumns> kTitles = {"Date",   "Check #", "Payor",  "Payee",
                                                       "Amount", "Routing", "Account"};

std::array<QString, kColumns> Cells(const DepositEntry& e, QChar decimalSeparator) {
  return {e.date,    e.checkNumber, e.payor, e.payee, CentsText(e.cents, decimalSeparator),
          e.routing, e.account};
}

}  // namespace

QString CentsText(std::int64_t cents, QChar decimalSeparator) {
  // The sign is written separately because the division loses it for small amounts: -5 gives whole
  // 0 and fraction 5, printed as "-0.05" once the fraction is padded to two digits.
  const std::int64_t whole = (cents < 0 ? -cents : cents) / 100;
  const int fraction = static_cast<int>((cents < 0 ? -cents : cents) % 100);
  return QString("%1%2%3%4")
      .arg(cents < 0 ? "-" : "")
      .arg(whole)
      .arg(decimalSeparator)
      .arg(fraction, 2, 10, QLatin1Char('0'));
}

std::int64_t TotalCents(const DepositList& list) {
  std::int64_t total = 0;
  for (const DepositEntry& e : list.entries) total += e.cents;
  return total;
}

int PaintDepositList(QPainter& canvas, QPaintDevice& device, const DepositList& list) {
  const PageGeometry geometry = ReadPageGeometry(device);
  const QRect area = geometry.printable;
  auto* paged = dynamic_cast<QPagedPaintDevice*>(&device);
  const QFont title = Font(kTitlePoints, true);
  const QFont head = Font(kTextPoints, true);
  const QFont text = Font(kTextPoints, false);
  const QFontMetrics titleMetrics(title, &device);
  const QFontMetrics headMetrics(head, &device);
  const QFontMetrics textMetrics(text, &device);
  const int gap = textMetrics.horizontalAdvance(QStringLiteral("  "));
  const int line = textMetrics.height();

  // Dates, numbers and amounts get the width of their widest text; the two names share
  // what is left.
  std::array<int, kColumns> width{};
  // Widths are settled over the entries of all pages before anything is drawn, so the columns
  // stand at the same place on each page. The titles set the minimum.
  for (int c = 0; c < kColumns; ++c) width[c] = headMetrics.horizontalAdvance(kTitles[c]);
  for (const DepositEntry& e : list.entries) {
    const std::array<QString, kColumns> cells = Cells(e, list.decimalSeparator);
    for (int c = 0; c < kColumns; ++c) {
      if (c == kPayor || c == kPayee) continue;
      width[c] = std::max(width[c], textMetrics.horizontalAdvance(cells[c]));
    }
  }
  int fixed = 0;
  for (int c = 0; c < kColumns; ++c) {
    if (c != kPayor && c != kPayee) fixed += width[c];
  }
  // With an area 2000 wide, 1200 fixed and gaps of 20, the names share 2000 - 1200 - 6 * 20 = 680,
  // so 340 each. The lower bound leaves each name one gap's width when the other columns use up
  // the page.
  const int names = std::max(area.width() - fixed - gap * (kColumns - 1), 2 * gap);
  width[kPayor] = width[kPayee] = names / 2;
  std::array<int, kColumns> left{};
  for (int c = 1; c < kColumns; ++c) left[c] = left[c - 1] + width[c - 1] + gap;

  const auto cell = [&](const QFontMetrics& metrics, int y, int c, const QString& value) {
    const int x = area.left() + left[c];
    const QString shown =
        (c == kPayor || c == kPayee) ? metrics.elidedText(value, Qt::ElideRight, width[c]) : value;
    // Amounts end flush right. A text wider than the column gets a negative offset and grows to
    // the left: 100 pixels in a column of 60 start 40 before it, which the total line relies on.
    // |metrics| must match the font set on the canvas.
    const int offset = c == kAmount ? width[c] - metrics.horizontalAdvance(shown) : 0;
    canvas.drawText(x + offset, y + metrics.ascent(), shown);
  };

  // Each page: the title, the range, the column titles, then as many lines as fit above the
  // room kept for the totals.
  const int headerHeight = titleMetrics.height() + 2 * line + line / 2;
  const int footerHeight = 3 * line;
  // At least one row, which also keeps the divisor below from being zero on a very short area.
  const int perPage = std::max(1, (area.height() - headerHeight - footerHeight) / line);
  const int entries = static_cast<int>(list.entries.size());
  // Rounds up: 45 entries at 20 a page give (45 + 19) / 20 = 3 pages, the last holding indexes 40
  // to 44. An empty list still gets one page, with a count of 0.
  const int pages = std::max(1, (entries + perPage - 1) / perPage);
  int page = 0;
  for (; page < pages; ++page) {
    // The first page is already open when painting starts, so only later ones call newPage.
    // Leaving the loop here keeps |page| equal to the number of pages drawn; the totals, tied to
    // the last page, are then not reached.
    if (page > 0 && (paged == nullptr || !paged->newPage())) break;
    int y = area.top();
    canvas.setFont(title);
    canvas.drawText(area.left(), y + titleMetrics.ascent(), QStringLiteral("Deposit List"));
    const QString pageText = QString("Page %1 of %2").arg(page + 1).arg(pages);
    canvas.setFont(text);
    // QRect::right() is left + width - 1, so the 1 is added back to end flush with the edge.
    canvas.drawText(area.right() + 1 - textMetrics.horizontalAdvance(pageText),
                    y + titleMetrics.ascent(), pageText);
    y += titleMetrics.height();
    canvas.drawText(area.left(), y + textMetrics.ascent(),
                    QString("Checks dated %1 to %2").arg(list.from, list.to));
    y += line + line / 2;
    canvas.setFont(head);
    for (int c = 0; c < kColumns; ++c) cell(headMetrics, y, c, kTitles[c]);
    y += line;
    canvas.drawLine(area.left(), y, area.right(), y);
    canvas.setFont(text);
    const int first = page * perPage;
    for (int i = first; i < std::min(entries, first + perPage); ++i) {
      const std::array<QString, kColumns> cells = Cells(list.entries[i], list.decimalSeparator);
      for (int c = 0; c < kColumns; ++c) cell(textMetrics, y, c, cells[c]);
      y += line;
    }
    if (page + 1 == pages) {
      canvas.drawLine(area.left(), y, area.right(), y);
      y += line / 2;
      canvas.setFont(head);
      canvas.drawText(area.left(), y + headMetrics.ascent(),
                      QString("Number of checks: %1").arg(entries));
      cell(headMetrics, y, kAmount, "Total: " + CentsText(TotalCents(list), list.decimalSeparator));
    }
  }
  return page;
}

PrintResult PrintDepositList(const DepositList& list, PrinterSelection& selection,
                             QWidget* parent) {
  QPaintDevice* device = selection.Select(parent);
  if (device == nullptr) return PrintResult{PrintResult::Status::kCancelled, QString()};
  const auto* printer = dynamic_cast<const QPrinter*>(device);
  const QString where = printer != nullptr && !printer->outputFileName().isEmpty()
                            ? QString("the file \"%1\"").arg(printer->outputFileName())
                            : QStringLiteral("the printer");
  if (device->width() <= 0 || device->logicalDpiY() <= 0) {
    return PrintResult{PrintResult::Status::kFailed,
                       QString("The deposit list could not be printed: %1 reports no printable "
                               "area.")
                           .arg(where)};
  }
  bool ended = false;
  {
    // The inner block destroys the job before the printer's state is read; |ended| is declared
    // outside to outlive it.
    TSelectedPrinter job(*device);
    if (!job.Started()) {
      return PrintResult{PrintResult::Status::kFailed,
                         QString("The deposit list could not be printed: %1 could not be "
                                 "opened for printing.")
                             .arg(where)};
    }
    PaintDepositList(job.Canvas(), *device, list);
    ended = job.Finish();
  }
  if (!ended || (printer != nullptr && printer->printerState() == QPrinter::Error)) {
    return PrintResult{PrintResult::Status::kFailed,
                       QString("The deposit list could not be printed: %1 reported an error "
                               "while printing.")
                           .arg(where)};
  }
  return PrintResult{PrintResult::Status::kPrinted, QString()};
}

}  // namespace payquill
