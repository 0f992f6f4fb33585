// Checks read back from the checks table for printing: the checks the user selected in the
// browser, and the checks of a date range for the deposit list.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "printing/deposit_list.h"
#include "printing/telephone_check.h"
#include "textutil/amount_words.h"

namespace payquill {

class TKsDbf;

// The check of the table's current record, field by field as Load copies it into the entry
// window. The words are those of the stored amount, never the stored words: those may be
// cut, or belong to an amount changed since in the browser, and the printed words must be
// the words of the printed figures. A blank date or one that is no date prints no date.
TelephoneCheck StoredCheck(TKsDbf& checks, WordsLanguage language);

// The checks of the records numbered |records|, in that order; a record that cannot be
// reached (gone in a pack since it was chosen) is left out. The data set's current record is
// the same afterwards.
std::vector<TelephoneCheck> ReadStoredChecks(TKsDbf& checks, std::span<const std::int32_t> records,
                                             WordsLanguage language);

// The deposit list of the checks dated |from| to |to| (both included), in record order;
// records marked for deletion are not on it. Dates print in |dateFormat| (a QDate format).
// The data set's current record is the same afterwards.
DepositList ReadDeposits(TKsDbf& checks, const QDate& from, const QDate& to,
                         const QString& dateFormat);

}  // namespace payquill
