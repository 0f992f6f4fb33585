// The deposit list: the checks of a date range, one line each, with their count and total,
// for the merchant to take to the bank with the checks.
#ifndef PAYQUILL_PRINTING_DEPOSIT_LIST_H_
#define PAYQUILL_PRINTING_DEPOSIT_LIST_H_

#include <QString>
#include <cstdint>
#include <vector>

#include "printing/telephone_check.h"

class QPainter;
class QPaintDevice;

namespace payquill {

// One check of the list, its texts as they are to print.
struct DepositEntry {
  QString date;  // the check date in the program's date format
  QString checkNumber;
  QString payor;
  QString payee;
  std::int64_t cents = 0;  // the amount in cents
  QString routing;
  QString account;
};

struct DepositList {
  QString from;  // the first and last date of the range, as they are to print
  QString to;
  std::vector<DepositEntry> entries;  // in the order they are to print
  QChar decimalSeparator = '.';       // of the amounts, as the program shows amounts
};

// "1234.50" for 123450 cents; "-0.05" for -5; "1234,50" with the separator ",".
QString CentsText(std::int64_t cents, QChar decimalSeparator = '.');

// The sum of the entries' amounts in cents (exact: no binary fractions are added).
std::int64_t TotalCents(const DepositList& list);

// Draws the list on |canvas|, active on the paged device |device|, as many pages as it
// takes: a title with the date range on each page, a line per check (date, check number,
// payor, payee, amount, routing and account number), and below the last line the number of
// checks and their total. Names too long for their column are cut with an ellipsis; dates,
// numbers and amounts always print whole. Returns the number of pages drawn.
int PaintDepositList(QPainter& canvas, QPaintDevice& device, const DepositList& list);

// Asks |selection| for a printer and prints the list in one job. Failures and a cancelled
// dialog come back as for the check print run.
PrintResult PrintDepositList(const DepositList& list, PrinterSelection& selection,
                             QWidget* parent = nullptr);

}  // namespace payquill

#endif  // PAYQUILL_PRINTING_DEPOSIT_LIST_H_
