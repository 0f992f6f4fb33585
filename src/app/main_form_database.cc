// TMainForm: the database commands on the checks table (Save, Load, View, View as Table,
// Notes, Pack) and the table component behind them.
//
// The table's texts are in its OEM code page (CP437); the entry fields hold Unicode. Texts go
// through the code page conversion both ways; characters without a CP437 form are stored as
// "?".
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/amount_edit.h"
#include "app/check_date.h"
#include "app/date_edit.h"
#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/notes_form.h"
#include "app/view_data_form.h"
#include "app/write_conflict.h"
#include "controls/ks_memo.h"
#include "engine/calendar.h"
#include "engine/date_text.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "platform/cp437.h"
#include "table/component_layer.h"
#include "table/data_set.h"
#include "table/ks_dbf.h"
#include "textutil/amount_words.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

// The checks table: one line per field, "name, type, width, decimals".
const std::vector<std::string>& ChecksFieldList() {
  static const std::vector<std::string> kFields = {
      "payee, C, 40, 0",      "amtenglish, C, 40, 0", "checknum, C, 9, 0",  "amtnumbers, F, 10, 2",
      "chkdate, D, 8, 0",     "acctnum, C, 20, 0",    "abanum, C, 9, 0",    "bcity, C, 30, 0",
      "bstate, C, 2, 0",      "bzip, C, 10, 0",       "baddress, C, 35, 0", "bname, C, 35, 0",
      "pfirstname, C, 20, 0", "plastname, C, 30, 0",  "paddress, C, 40, 0", "pcity, C, 30, 0",
      "pstate, C, 2, 0",      "pzip, C, 10, 0",       "notes, M, 10, 0"};
  return kFields;
}

// Entry text -> table text (CP437), and back without the field's padding blanks.
std::string ToTable(const QLineEdit* edit) {
  return platform::Utf8ToCp437(edit->text().toStdString());
}
QString FromTable(const std::string& text) {
  return QString::fromStdString(TrimRightText(platform::Cp437ToUtf8(text)));
}

}  // namespace

void TMainForm::BuildChecks() {
  checks_ = std::make_unique<TKsDbf>();
  checks_->SetName("Checks");
  checks_->SetDbfFields(ChecksFieldList());
  checks_->CreateIfNotFound = true;
  checks_->SetExclusive(false);
  checks_->SetIndexList({});
  // A write of the browser or the notes window that cannot get its lock says in a sentence
  // what was not done and what to do; the component's tag goes to the log.
  const auto refused = [this](const char* tag, const char* text) {
    return [this, tag, text](VAdEVor&, bool& resolved) {
      qWarning("Lock failed [%s]", tag);
      dialogs_.Error(QApplication::activeModalWidget() != nullptr
                         ? QApplication::activeModalWidget()
                         : static_cast<QWidget*>(this),
                     QString::fromLatin1(text));
      ShowStatus(QString::fromLatin1(text).section(QLatin1Char(','), 0, 0) + QLatin1Char('.'));
      resolved = false;
    };
  };
  checks_->OnRLockFailedOnPost = refused("_Post", kLockFailedOnPost);
  checks_->OnALockFailedOnInsert = refused("_Insert", kLockFailedOnInsert);
  checks_->OnRLockFailedOnDelete = refused("_Delete", kLockFailedOnDelete);
  checks_->OnRLockFailedOnRestore = refused("_Restore", kLockFailedOnRestore);
  // A save that kept another program's values for fields this copy changed too says which
  // ones; the browser and the notes window then show the check as it is stored.
  checks_->OnWriteConflict = [this](VAdEVor&, const std::vector<std::string>& fields) {
    dialogs_.Warning(QApplication::activeModalWidget() != nullptr
                         ? QApplication::activeModalWidget()
                         : static_cast<QWidget*>(this),
                     WriteConflictText(fields));
    const bool deletedThere = std::find(fields.begin(), fields.end(), "*") != fields.end();
    ShowStatus(deletedThere
                   ? QStringLiteral("Check saved, but another program had deleted it.")
                   : QStringLiteral("Check saved in part: another program had changed it too."));
  };
}

void TMainForm::ShowStatus(const QString& text) { statusBar()->showMessage(text); }

QString TMainForm::StatusText() const { return statusBar()->currentMessage(); }

QString TMainForm::CheckName() {
  const QString number = FromTable(checks_->GetCField("checknum")).trimmed();
  return number.isEmpty() ? QStringLiteral("Check") : QStringLiteral("Check ") + number;
}

QString TMainForm::OpenChecks() {
  databaseAvailable_ = false;
  const QSettings ini(settingsFileName_, QSettings::IniFormat);
  const QString folder = DatabaseFolder(ini, folders_.config, folders_.data);
  checksFileName_ = QDir(folder).filePath(QStringLiteral("checks.DBF"));
  checks_->SetDbfFileName(QFile::encodeName(checksFileName_).toStdString());
  const QString shownFile = QDir::toNativeSeparators(checksFileName_);
  if (const QString reason = MakeFolder(folder); !reason.isEmpty()) {
    return QStringLiteral("Payquill cannot create the folder %1 for its checks table: %2.")
        .arg(QDir::toNativeSeparators(folder), reason);
  }
  // A table that cannot be had is reported here, in words, and the program goes on without
  // it: the engine must not end the program over it.
  const ScopedReportImmediately quiet(false);
  const auto reason = [] {
    const std::string_view text = ErrorDescription(ErrorCode());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  };
  if (!QFileInfo::exists(checksFileName_) && !checks_->CreateTable()) {
    return QStringLiteral("Payquill cannot create its checks table %1 in the folder %2: %3.")
        .arg(QStringLiteral("checks.DBF"), QDir::toNativeSeparators(folder), reason());
  }
  SetErrorCode(0);
  checks_->SetActive(true);
  if (!checks_->Active()) {
    return QStringLiteral("Payquill cannot open its checks table %1: %2.").arg(shownFile, reason());
  }
  databaseAvailable_ = true;
  return {};
}

void TMainForm::SetDatabaseCommandsEnabled(bool enabled) {
  for (QToolButton* button : {SaveCheck(), LoadCheck(), ViewChecks(), CheckNotes()}) {
    button->setEnabled(enabled);
  }
  for (QAction* action : {viewastable_, pack_, depositList1_}) action->setEnabled(enabled);
}

// --- Save ---

void TMainForm::SaveCheckClick() {
  if (!databaseAvailable_) return;
  if (!AnyFieldChanged()) {
    ShowStatus(QStringLiteral("Nothing to save: no field was changed since the last save."));
    return;
  }
  // A refused save has said why on the status bar.
  if (AppendCheck()) {
    std::int32_t recNo = 0;
    checks_->GetBookmark(recNo);
    ShowStatus(QStringLiteral("%1 saved as record %2.").arg(CheckName()).arg(recNo));
  }
}

// The table's text fields that hold an entry field's text as typed, in the table's order.
std::array<std::pair<const char*, QLineEdit*>, 15> TMainForm::TableTextFields() const {
  return {{{"payee", payeeNameEdit_},
           {"checknum", checkNumber_},
           {"acctnum", accountNumber_},
           {"abanum", abaNumber_},
           {"bzip", bankZip_},
           {"bstate", bankState_},
           {"bcity", bankCity_},
           {"baddress", bankAddress_},
           {"bname", bankName_},
           {"pzip", zipEdit_},
           {"pstate", stateEdit_},
           {"pcity", cityEdit_},
           {"paddress", addressEdit_},
           {"plastname", lastEdit_},
           {"pfirstname", firstEdit_}}};
}

bool TMainForm::AppendCheck() {
  TKsDbf& checks = *checks_;
  if (!checks.ALock()) {
    // Nothing was added: the marks stay set, so Save tries again once the lock is free.
    dialogs_.Error(this, QString::fromLatin1(kCannotLockToAdd));
    ShowStatus(
        QStringLiteral("Check not saved: another program is adding a check to the "
                       "table. Press Save again in a moment."));
    return false;
  }
  const std::int64_t before = checks.RecCount();
  // The field buffer still holds the record last read or written: its deleted mark, its
  // notes reference and any field not set below would go into the new record. A new check
  // starts from a blank record instead.
  checks.ClearFields();
  for (const auto& [field, edit] : TableTextFields()) checks.SetCField(field, ToTable(edit));
  checks.SetCField("amtenglish", ToTable(amountEnglish_));
  checks.SetRealField("amtnumbers", amountNumbers_->Value());
  // An emptied date field is stored as a blank date, never as day 0 (30 Dec 1899).
  const double date = transDate_->Date();
  checks.SetDField("chkdate",
                   date == 0 ? std::string() : CheckDateText(date, DateType(), CenturyBase()));
  try {
    // A copy of a loaded check: its notes go into a memo of their own, so that the two
    // records never share one memo block.
    if (!loadedNotes_.empty()) checks.GetMField("notes", loadedNotes_);
  } catch (const std::exception& error) {
    checks.UnLock();
    dialogs_.Error(this, QString::fromStdString(error.what()));
    ShowStatus(QStringLiteral("Check not saved: its notes could not be written."));
    return false;
  }
  checks.Append();
  checks.UnLock();
  const bool added = checks.RecCount() > before;
  if (added) {
    ResetChangeMarks();
  } else {
    ShowStatus(QStringLiteral("Check not saved: the table could not be written."));
  }
  return added;
}

// --- Load, View ---

bool TMainForm::ShowBrowser(const QString& caption) {
  viewDataForm_->setWindowTitle(caption);
  return viewDataForm_->exec() == QDialog::Accepted;
}

void TMainForm::LoadCheckClick() {
  if (!databaseAvailable_) return;
  // With nothing stored there is nothing to load: what the user typed stays on the screen.
  if (checks_->RecCount() == 0) {
    dialogs_.Information(this, QString::fromLatin1(kNothingToLoad));
    ShowStatus(QStringLiteral("No check loaded: the table holds no checks yet."));
    return;
  }
  // Only OK (or a double click on a row) loads; Cancel, Escape and the close box leave what
  // is on the screen alone.
  if (!ShowBrowser(QStringLiteral("Load Check From Database"))) {
    ShowStatus(QStringLiteral("No check loaded: the entry fields are as they were."));
    return;
  }
  std::int32_t recNo = 0;
  checks_->GetBookmark(recNo);
  if (recNo < 1 || recNo > checks_->RecCount()) {
    dialogs_.Information(this, QString::fromLatin1(kNothingToLoad));
    ShowStatus(QStringLiteral("No check loaded: the table holds no checks."));
    return;
  }
  LoadCurrentCheck();
  ShowStatus(QStringLiteral("%1 loaded from record %2.").arg(CheckName()).arg(recNo));
}

void TMainForm::LoadCurrentCheck() {
  TKsDbf& checks = *checks_;
  for (const auto& [field, edit] : TableTextFields()) {
    edit->setText(FromTable(checks.GetCField(field)));
  }
  // The words are always those of the stored amount. Stored words can be the amount's words
  // cut to the field's 40 characters, or the words of another amount when the amount was
  // changed in the browser since; a check printed after a Load must say in words what its
  // figures say.
  const double amount = checks.GetRealField("amtnumbers");
  amountEnglish_->setText(QString::fromStdString(AmountToWords(amount, setup_.language)));
  amountEnglish_->setCursorPosition(0);
  amountNumbers_->SetValue(amount);
  // A blank date, or one that is no date, shows as an empty date field: the loaded check has
  // no date, and the date of the check shown before is not its date.
  double dateValue = 0;
  std::string date = checks.GetDField("chkdate");
  const bool blank = date.find_first_of("0123456789") == std::string::npos;
  if (!blank && IsValidDateText(date)) {
    // The text is in the table's date format, which start-up took from the system's.
    if (const std::optional<QDate> day =
            ShortDateOfText(date, ShortDateFormat(), DateSeparator(), QDate::currentDate())) {
      dateValue = DateValueOf(*day);
    }
  }
  transDate_->SetDate(dateValue);
  loadedNotes_ = LoadedNotes();
  std::int32_t recNo = 0;
  checks.GetBookmark(recNo);
  loadedRecord_ = recNo;
  ResetChangeMarks();
}

std::vector<std::string> TMainForm::LoadedNotes() {
  TKsDbf& checks = *checks_;
  const int n = checks.CheckField("LoadedNotes", "notes", 'M');
  if (n == 0) return {};
  const std::int32_t block = GetIntSlot(checks.FieldAddress(n));
  std::vector<std::string> lines;
  try {
    checks.GetMemo(block, lines);
  } catch (const std::exception& error) {
    dialogs_.Error(this, QString::fromStdString(error.what()));
    return {};
  }
  // Empty notes are no notes: a copy of the check then starts without a memo.
  const bool empty =
      std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); });
  return empty ? std::vector<std::string>() : lines;
}

void TMainForm::ViewChecksClick() {
  if (databaseAvailable_) ShowBrowser(QStringLiteral("View Check Database"));
}

void TMainForm::ViewastableClick() {
  if (databaseAvailable_) ShowBrowser(QStringLiteral("View Check Database"));
}

// --- Notes ---

void TMainForm::CheckNotesClick() {
  if (databaseAvailable_) EditCheckNotes();
}

void TMainForm::EditCheckNotes() {
  // Notes are written over a stored record. Without one (an empty table, or the table at its
  // end after the last record went) the write would fail in the engine and end the program,
  // and what the user typed would be lost: say so before anything is typed.
  std::int32_t recNo = 0;
  checks_->GetBookmark(recNo);
  if (recNo < 1 || recNo > checks_->RecCount()) {
    dialogs_.Information(this, QString::fromLatin1(kNoCheckForNotes));
    return;
  }
  TKsMemo& memo = *notesForm_->Notes1();
  memo.SetModified(false);
  const bool saved = notesForm_->exec() == QDialog::Accepted;
  if (saved && memo.Modified()) {
    if (checks_->RLock()) {
      checks_->Replace();
      checks_->UnLock();
      // New notes of the loaded check go with a copy of it saved from now on.
      if (recNo == loadedRecord_) loadedNotes_ = LoadedNotes();
      // Notes another program saved meanwhile were kept, or it deleted the check (and the box
      // said so): the status says so too.
      const std::vector<std::string>& conflicts = checks_->LastWriteConflicts();
      const auto has = [&](std::string_view name) {
        return std::find(conflicts.begin(), conflicts.end(), name) != conflicts.end();
      };
      const QString check = CheckName().toLower();
      if (has("notes")) {
        ShowStatus(QStringLiteral("Notes of %1 (record %2) not saved: another program saved "
                                  "notes for it meanwhile.")
                       .arg(check)
                       .arg(recNo));
      } else if (has("*")) {
        ShowStatus(QStringLiteral("Notes of %1 (record %2) saved, but another program had "
                                  "deleted the check.")
                       .arg(check)
                       .arg(recNo));
      } else {
        ShowStatus(QStringLiteral("Notes of %1 (record %2) saved.").arg(check).arg(recNo));
      }
    } else {
      dialogs_.Error(this, QStringLiteral("Cannot lock record, may be in use elsewhere..."));
      ShowStatus(QStringLiteral("Notes not saved: another program has the check locked."));
    }
  }
  // Whatever was not written (Cancel, the close box, a refused lock) must not be posted by a
  // later move in the browser: the record goes back to what the table holds.
  if (TKsDataSet* dataSet = checks_->DataSet();
      dataSet != nullptr && (dataSet->State() == TKsDataSetState::tsEdit ||
                             dataSet->State() == TKsDataSetState::tsInsert)) {
    dataSet->Cancel();
  }
}

// --- Pack ---

void TMainForm::packClick() {
  if (databaseAvailable_) PackChecks();
}

void TMainForm::PackChecks() {
  if (!dialogs_.Confirm(this, QStringLiteral("Remove Records marked for Deletion?"))) return;
  // An empty table has nothing to remove; the table reports it as a failed pack, which would
  // blame exclusive access that was never missing.
  if (checks_->RecCount() == 0 || checks_->Pack()) {
    dialogs_.Information(this, QStringLiteral("Records Removed"));
    ShowStatus(QStringLiteral("Checks marked for deletion removed; %1 checks remain.")
                   .arg(checks_->RecCount()));
  } else {
    dialogs_.Information(this,
                         QStringLiteral("Cannot Remove Records, Exclusive File Access Required"));
    ShowStatus(QStringLiteral("Nothing removed: another program has the table open."));
  }
}

}  // namespace payquill
