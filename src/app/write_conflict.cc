/*
 * Turns the list of fields whose stored values were kept into one message for the user. Names
 * become titles through a fixed table, while the deleted mark only raises a flag that picks
 * between the two texts. It builds the string and nothing more; showing it is left to the caller.
 */
#include "app/write_conflict.h"

#include <QStringList>
#include <array>
#include <string_view>
#include <utility>

namespace payquill {
namespace {

// The names the user knows the fields by: the browser's column titles, the notes window.
QString FieldTitle(std::string_view field) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 19> kTitles{{
      {"payee", "Payee"},
      {"amtenglish", "Amount in words"},
      {"checknum", "Check #"},
      {"amtnumbers", "Amount"},
      {"chkdate", "Date"},
      {"acctnum", "Acct. Num"},
      {"abanum", "ABA Num"},
      {"bcity", "Bank City"},
      {"bstate", "Bank State"},
      {"bzip", "Bank Zip"},
      {"baddress", "Bank Address"},
      {"bname", "Bank Name"},
      {"pfirstname", "Payor First"},
      {"plastname", "Payor Last"},
      {"paddress", "Payor Address"},
      {"pcity", "Payor City"},
      {"pstate", "Payor State"},
      {"pzip", "Payor Zip"},
      {"notes", "Notes"},
  }};
  for (const auto& [name, title] : kTitles) {
    if (name == field) return QString::fromLatin1(title);
  }
  // A field missing from the table appears under its own name, so the message still mentions it.
  return QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size()));
}

}  // namespace

QString WriteConflictText(const std::vector<std::string>& fields) {
  QStringList titles;
  bool deletedThere = false;
  for (const std::string& field : fields) {
    // The mark is kept out of titles, so it never counts as a value: "*" with "payee" gives the
    // deletion text, one title and "value was".
    if (field == "*") {
      deletedThere = true;
    } else {
      titles.push_back(FieldTitle(field));
    }
  }
  const QString kept =
      titles.size() == 1 ? QStringLiteral("value was") : QStringLiteral("values were");
  if (deletedThere) {
    QString text = QStringLiteral(
        "This check was deleted by another program while you were editing it. It stays marked "
        "for deletion, with your changes, until Pack removes it.");
    // With "*" alone there is no value to list, and the second sentence would end in an empty
    // list.
    if (!titles.isEmpty()) {
      text += QStringLiteral(
                  " The other program's %1 also kept: %2; what you typed there was "
                  "not saved.")
                  .arg(kept, titles.join(QStringLiteral(", ")));
    }
    return text;
  }
  // Both arguments go into one arg call, which fills %1 and %2 in a single pass.
  return QStringLiteral(
             "This check was changed by another program while you were editing it. The other "
             "program's %1 kept: %2. What you typed there was not saved; your other changes "
             "were saved. The check is shown as it is stored now.")
      .arg(kept, titles.join(QStringLiteral(", ")));
}

}  // namespace payquill
