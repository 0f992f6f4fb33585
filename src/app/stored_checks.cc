#include "app/stored_checks.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/check_date.h"
#include "engine/calendar.h"
#include "engine/date_text.h"
#include "platform/cp437.h"
#include "table/component_layer.h"
#include "table/data_set.h"
#include "table/ks_dbf.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

// Table text (CP437, padded with blanks) -> the text the entry window would show.
QString FromTable(const std::string& text) {
  return QString::fromStdString(TrimRightText(platform::Cp437ToUtf8(text)));
}

// The check date of the current record; invalid for a blank date or one that is no date.
QDate StoredDate(TKsDbf& checks) {
  std::string date = checks.GetDField("chkdate");  // the validity test takes it by reference
  if (date.find_first_of("0123456789") == std::string::npos || !IsValidDateText(date)) {
    return QDate();
  }
  // The text is in the table's date format, which start-up took from the system's.
  const std::optional<QDate> day =
      ShortDateOfText(date, ShortDateFormat(), DateSeparator(), QDate::currentDate());
  return day.value_or(QDate());
}

// Puts the data set back on the record it showed when this was made, once the table cursor
// has been moved underneath it to read other records.
class KeptCurrentRecord {
 public:
  explicit KeptCurrentRecord(TKsDbf& checks) : checks_(checks) {
    const TKsDataSet* dataSet = checks.DataSet();
    const std::uint8_t* active =
        dataSet != nullptr && dataSet->WindowCount() > 0 ? dataSet->ActiveBuffer() : nullptr;
    if (active != nullptr && dataSet->PositionFlagOf(active) == 0) {
      record_ = dataSet->BookmarkOf(active);
    } else if (checks.GetBookmark(record_) != 0) {
      record_ = 0;
    }
  }
  ~KeptCurrentRecord() {
    std::int32_t record = record_;
    if (record > 0) checks_.SetToBookmark(record);
    checks_.SyncFromTable();
  }
  KeptCurrentRecord(const KeptCurrentRecord&) = delete;
  KeptCurrentRecord& operator=(const KeptCurrentRecord&) = delete;

 private:
  TKsDbf& checks_;
  std::int32_t record_ = 0;
};

bool MoveTo(TKsDbf& checks, std::int32_t record) {
  std::int32_t bookmark = record;
  return record >= 1 && record <= checks.RecCount() && checks.SetToBookmark(bookmark) == 0;
}

}  // namespace

TelephoneCheck StoredCheck(TKsDbf& checks, WordsLanguage language) {
  TelephoneCheck check;
  const std::pair<const char*, QString TelephoneCheck::*> texts[] = {
      {"payee", &TelephoneCheck::payee},           {"checknum", &TelephoneCheck::checkNumber},
      {"acctnum", &TelephoneCheck::accountNumber}, {"abanum", &TelephoneCheck::abaNumber},
      {"bzip", &TelephoneCheck::bankZip},          {"bstate", &TelephoneCheck::bankState},
      {"bcity", &TelephoneCheck::bankCity},        {"baddress", &TelephoneCheck::bankAddress},
      {"bname", &TelephoneCheck::bankName},        {"pzip", &TelephoneCheck::zip},
      {"pstate", &TelephoneCheck::state},          {"pcity", &TelephoneCheck::city},
      {"paddress", &TelephoneCheck::address},      {"plastname", &TelephoneCheck::lastName},
      {"pfirstname", &TelephoneCheck::firstName},
  };
  for (const auto& [field, member] : texts) check.*member = FromTable(checks.GetCField(field));
  const double amount = checks.GetRealField("amtnumbers");
  // The figures as the entry window and the browser show them: the locale's separator.
  check.amountText = QString::number(amount, 'f', 2);
  check.amountText.replace(QLatin1Char('.'), QChar::fromLatin1(SystemFormats().decimalSeparator));
  check.amountWords = QString::fromStdString(AmountToWords(amount, language));
  check.date = StoredDate(checks);
  return check;
}

std::vector<TelephoneCheck> ReadStoredChecks(TKsDbf& checks, std::span<const std::int32_t> records,
                                             WordsLanguage language) {
  std::vector<TelephoneCheck> read;
  const KeptCurrentRecord kept(checks);
  for (const std::int32_t record : records) {
    if (MoveTo(checks, record)) read.push_back(StoredCheck(checks, language));
  }
  return read;
}

DepositList ReadDeposits(TKsDbf& checks, const QDate& from, const QDate& to,
                         const QString& dateFormat) {
  DepositList list;
  list.decimalSeparator = QChar::fromLatin1(SystemFormats().decimalSeparator);
  list.from = from.toString(dateFormat);
  list.to = to.toString(dateFormat);
  const KeptCurrentRecord kept(checks);
  const std::int64_t count = checks.RecCount();
  for (std::int32_t record = 1; record <= count; ++record) {
    if (!MoveTo(checks, record) || checks.Deleted()) continue;
    const QDate date = StoredDate(checks);
    if (!date.isValid() || date < from || date > to) continue;
    DepositEntry entry;
    entry.date = date.toString(dateFormat);
    entry.checkNumber = FromTable(checks.GetCField("checknum")).trimmed();
    entry.payor = FromTable(checks.GetCField("pfirstname")).trimmed() + ' ' +
                  FromTable(checks.GetCField("plastname")).trimmed();
    entry.payee = FromTable(checks.GetCField("payee"));
    entry.cents = std::llround(checks.GetRealField("amtnumbers") * 100);
    entry.routing = FromTable(checks.GetCField("abanum")).trimmed();
    entry.account = FromTable(checks.GetCField("acctnum")).trimmed();
    list.entries.push_back(entry);
  }
  return list;
}

}  // namespace payquill
