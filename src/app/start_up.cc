#include "app/start_up.h"

#include <QCoreApplication>

#include "expr/expr_module.h"
#include "memo/memo_module.h"
#include "table/index_routines.h"

namespace payquill {

QString NumericShortDateFormat(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  if (format.contains(QStringLiteral("MMM")) || !format.contains(QLatin1Char('d')) ||
      !format.contains(QLatin1Char('M')) || !format.contains(QLatin1Char('y'))) {
    return QStringLiteral("MM/dd/yyyy");
  }
  return format;
}

TKsSystemFormats SystemFormatsOf(const QLocale& locale) {
  TKsSystemFormats formats;
  const QString format = NumericShortDateFormat(locale);
  formats.shortDateFormat = format.toStdString();
  // The separator is the first character of the format that is not a date letter.
  for (const QChar c : format) {
    if (!c.isLetter() && c.unicode() < 0x80) {
      formats.dateSeparator = static_cast<char>(c.unicode());
      break;
    }
  }
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  if (decimal.size() == 1 && decimal.at(0).unicode() < 0x80) {
    formats.decimalSeparator = static_cast<char>(decimal.at(0).unicode());
  }
  if (group.size() == 1 && group.at(0).unicode() < 0x80) {
    formats.thousandSeparator = static_cast<char>(group.at(0).unicode());
  }
  return formats;
}

void NameApplication() { QCoreApplication::setApplicationName(QStringLiteral("Payquill")); }

void StartTableModules(const TKsSystemFormats& formats) {
  InitMemoModule();
  expr::StartExprModule();
  InitComponentLayer(formats);
  // The index module keeps its hooks for the whole process; a second start finds them and
  // only points the table components' routines at them again.
  InstallIndexRoutines();
}

}  // namespace payquill
