// TMainForm: the check entry window, the program's main window.
//
// One check at a time lives in the entry fields themselves, on the three pages of a notebook
// (payor, payor's bank, the check). The window keeps a change mark per field, spells the amount
// out in words on every change the user makes to it, moves on with Enter like Tab, and asks
// "Exit Payquill Now?" before it closes. It restores its bounds from mainform.ini while it is
// built and saves them, with the program's settings file, when it closes.
//
// Commands: each tool button and menu item is a child with the object name of its command
// ("PrintBtn", "SaveCheck", ..., "PrintCheck1", "Viewastable", "pack", ...), connected in the
// constructor to the handler of the same name. The database commands (Save, Load, View, View
// as Table, Notes, Pack; main_form_database.cc) work on the table component Checks, which
// FormCreate opens ("checks" in the program's folder, shared, created when missing) and
// FormClose closes; the browser (ViewDataForm) and the notes window (NotesForm) are made
// hidden with the window and shown modally by those commands.
// Printing (main_form_printing.cc): Print and File > Print Check print the check on the
// screen, File > Print Preview shows it, the browser prints the checks selected in its grid
// one a page in one job, and File > Deposit List prints or saves the checks of a date range.
// Before a check prints, MICR fields that do not fit and a routing number that is not nine
// digits or fails its check digit are named and the user asked "Print anyway?". The [Print]
// section of the settings file moves the whole check page by the offsets it gives.
// Message boxes go through the Dialogs given to the constructor, never QMessageBox directly.
// REQUIRES: StartTableModules (app/start_up.h) has run.
#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/gradient_form.h"
#include "app/program_folders.h"
#include "printing/page_geometry.h"
#include "printing/telephone_check.h"
#include "textutil/amount_words.h"

class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace payquill {

class Dialogs;
class TKsDbf;
class TNotesForm;
class TViewDataForm;
class TAmountEdit;
class TDateEdit;
class THelpWindow;
class TPosition;

// The information shown by Notes when the table has no current record to write notes to.
inline constexpr char kNoCheckForNotes[] =
    "There is no check to write notes for. Save or load a check first.";

// The information shown by Load when the table holds no check.
inline constexpr char kNothingToLoad[] =
    "There is no stored check to load. The entry fields are left as they are.";

// The error shown by Save when another program holds the append lock.
inline constexpr char kCannotLockToAdd[] = "Cannot lock file to add record";

// What the browser's writes say when another program holds the lock they need, instead of
// the table component's "Lock failed [<tag>]" (the tag goes to the log).
inline constexpr char kLockFailedOnPost[] =
    "Your change to this check was not saved, because another program has the check locked. "
    "The check is shown as it is stored; make the change again when the other program has "
    "finished with it.";
inline constexpr char kLockFailedOnInsert[] =
    "The new check was not added, because another program is adding a check to the table "
    "right now. Try again in a moment.";
inline constexpr char kLockFailedOnDelete[] =
    "This check was not marked for deletion, because another program has it locked. Try "
    "again when the other program has finished with it.";
inline constexpr char kLockFailedOnRestore[] =
    "This check was not restored, because another program has it locked. Try again when the "
    "other program has finished with it.";

// The information shown once a run, at the first print or preview, when the MICR line is
// drawn from the program's own E-13B outlines because no MICR font is installed.
inline constexpr char kMicrOutlineNotice[] =
    "No MICR font is installed, so Payquill draws the MICR line with its own E-13B "
    "characters. Print a test check and ask your bank whether its machines read it; "
    "installing the font \"MICR 013 BT\" makes Payquill use that font instead.";

// The window the entry window is built on: a main window with the gradient caption.
using TMainFormBase = TGradientForm;

// What the entry window takes from the program at start-up; tests put their own pieces in.
struct TMainFormSetup {
  // Full path of the program file; its folder becomes the current directory. The settings file
  // (same name, ".ini"), mainform.ini, the help file and the checks table lie in that folder or
  // in the user's own folders (app/program_folders.h).
  QString programFile;
  // Whether the program may create files in a folder; empty gives IsWritableFolder.
  std::function<bool(const QString& folder)> isWritableFolder;
  // The language of the amount in words, fixed at start-up from the process locale.
  WordsLanguage language = WordsLanguage::kEnglish;
  // The window library's version (major << 16 | minor; 0 when unreadable).
  std::function<std::uint32_t()> commonControlsVersion;
  // Opens a web address in the user's browser; false when none took it.
  std::function<bool(const QUrl&)> openUrl;
  // Where the print run gets its printer; empty gives the print dialog.
  std::unique_ptr<PrinterSelection> printerSelection;
  // Date format of the date field; empty gives the system's short format.
  QString dateFormat;
  // Asks for the file a PDF is to be saved in, suggesting |name|; an empty result means the
  // user cancelled. Empty gives the standard file dialog.
  std::function<QString(QWidget* parent, const QString& name)> chooseSaveFile;
};

class TMainForm : public TMainFormBase {
  Q_OBJECT

 public:
  // Builds the window, restores its bounds (mainform.ini), then runs FormCreate.
  TMainForm(Dialogs& dialogs, TMainFormSetup setup, QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- The entry fields, by control name. ---
  // Page 1, payor.
  QLineEdit* FirstEdit() const { return firstEdit_; }
  QLineEdit* LastEdit() const { return lastEdit_; }
  QLineEdit* AddressEdit() const { return addressEdit_; }
  QLineEdit* CityEdit() const { return cityEdit_; }
  QLineEdit* StateEdit() const { return stateEdit_; }
  QLineEdit* ZipEdit() const { return zipEdit_; }
  // Page 2, payor's bank.
  QLineEdit* BankName() const { return bankName_; }
  QLineEdit* BankAddress() const { return bankAddress_; }
  QLineEdit* BankCity() const { return bankCity_; }
  QLineEdit* BankState() const { return bankState_; }
  QLineEdit* BankZip() const { return bankZip_; }
  QLineEdit* ABANumber() const { return abaNumber_; }
  QLineEdit* AccountNumber() const { return accountNumber_; }
  // Beside the ABA number: whether it is nine digits with a matching check digit.
  QLabel* ABACheckLbl() const { return abaCheckLbl_; }
  // Page 3, the check.
  TDateEdit* TransDate() const { return transDate_; }
  TAmountEdit* AmountNumbers() const { return amountNumbers_; }
  QLineEdit* PayeeNameEdit() const { return payeeNameEdit_; }
  QLineEdit* AmountEnglish() const { return amountEnglish_; }
  QLineEdit* CheckNumber() const { return checkNumber_; }
  QTabWidget* OvcNotebook1() const { return notebook_; }
  // The sixteen plain text fields, page by page in tab order.
  const std::array<QLineEdit*, 16>& TextEdits() const { return textEdits_; }

  // Tool buttons and menu commands.
  QToolButton* PrintBtn() const { return buttons_[0]; }
  QToolButton* SaveCheck() const { return buttons_[1]; }
  QToolButton* LoadCheck() const { return buttons_[2]; }
  QToolButton* ViewChecks() const { return buttons_[3]; }
  QToolButton* ClearCheck() const { return buttons_[4]; }
  QToolButton* CheckNotes() const { return buttons_[5]; }
  QToolButton* HelpBtn() const { return buttons_[6]; }
  QToolButton* ExitBtn() const { return buttons_[7]; }
  QAction* PrintCheck1() const { return printCheck1_; }
  QAction* PrintPreview1() const { return printPreview1_; }
  QAction* DepositList1() const { return depositList1_; }
  QAction* Exit1() const { return exit1_; }
  QAction* Viewastable() const { return viewastable_; }
  QAction* Pack() const { return pack_; }
  QAction* Contents1() const { return contents1_; }
  QAction* About1() const { return about1_; }

  TPosition& Position1() const { return *position1_; }

  // The checks table and the two windows that show it.
  TKsDbf& Checks() const { return *checks_; }
  TViewDataForm* ViewDataForm() const { return viewDataForm_; }
  TNotesForm* NotesForm() const { return notesForm_; }
  THelpWindow* HelpWindow() const { return helpWindow_; }

  // --- Settings and files. ---
  QString ProgramDir() const;
  // Where the settings, the help file and (unless the settings name another) the table live.
  const ProgramFolders& Folders() const { return folders_; }
  // Full path of the checks table's data file (checks.DBF), open or not.
  QString ChecksFileName() const { return checksFileName_; }
  // False when the checks table could not be had at start-up: its folder could not be made,
  // the table not created or not opened. The database commands are then turned off.
  bool DatabaseAvailable() const { return databaseAvailable_; }
  QString SettingsFileName() const { return settingsFileName_; }
  QString SettingsVersion() const { return settingsVersion_; }
  void ReadSettings();
  void WriteSettings();
  // The [Print] offsets read from the settings file ("HorizontalOffset", "VerticalOffset",
  // hundredths of an inch, each between -100 and 100; 0 when missing or not a number).
  PrintOffset PrintOffsets() const { return printOffset_; }

  // The status bar's message: what the last database command did, or why it did nothing.
  QString StatusText() const;

  // --- The check's state. ---
  // True when the user changed any entry field since start-up, the last Clear, Load or save
  // attempt.
  bool AnyFieldChanged() const;
  // Clears the change marks of the sixteen text fields, the amount and the date.
  void ResetChangeMarks();
  // Empties every text field (the words included), sets the amount to 0 and the date to now,
  // and forgets the notes of a loaded check. Asks nothing and leaves the table alone;
  // afterwards no field counts as changed.
  void ClearEntryFields();

  // --- Handlers. ---
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void AmountNumbersChange();
  void PrintBtnClick();
  void PrintCheck1Click();
  void PrintPreview1Click();
  void DepositList1Click();
  // Shows the routing number's state beside ABANumber as it is typed.
  void ABANumberChange();
  // The check on the screen, as the print run takes it.
  TelephoneCheck CheckOnScreen() const;
  // Prints the stored checks numbered |records| (the browser's selection), one a page in
  // one job, with a progress window that can stop the run.
  void PrintStoredChecks(const std::vector<std::int32_t>& records);
  void ClearCheckClick();
  void HelpBtnClick();
  void Contents1Click();
  void About1Click();
  void ExitBtnClick();
  void Exit1Click();
  // The database commands.
  void SaveCheckClick();
  void LoadCheckClick();
  void ViewChecksClick();
  void ViewastableClick();
  void CheckNotesClick();
  void packClick();
  // Appends the check on the screen as a new record under the append lock; "Cannot lock
  // file to add record" when the lock is refused. The record starts blank (live, no notes);
  // a check that came from Load takes a copy of the loaded check's notes in a memo of its
  // own. True when the record was added; otherwise the change marks stay set, so that Save
  // tries again.
  bool AppendCheck();
  // The table's text fields that hold an entry field's text as typed, with their fields.
  std::array<std::pair<const char*, QLineEdit*>, 15> TableTextFields() const;
  // Copies the table's current record into the entry fields (no change marks) and keeps its
  // notes for a copy saved from it. A blank date, or one that is no date, empties the date.
  void LoadCurrentCheck();
  // The notes of the table's current record as UTF-8 lines; none for empty notes.
  std::vector<std::string> LoadedNotes();
  // Shows the notes window and writes the record under a record lock when its notes were
  // saved. Without a current record (an empty table) it shows kNoCheckForNotes instead.
  void EditCheckNotes();
  // Asks, then removes the records marked for deletion.
  void PackChecks();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildMenus();
  void BuildNotebook();
  void SetTabOrder();
  // From a page's last field (forward) or first field (backward) to the next page's first
  // field or the page before's last field, turning the page; false when the focus is on no
  // such field.
  bool MoveFocus(bool forward);
  void PrintCheck();
  // Names the MICR fields of |checks| that do not fit and their routing numbers that are
  // not valid, and asks "Print anyway?"; true when there is nothing to ask or the user said
  // Yes.
  bool MayPrint(std::span<const TelephoneCheck> checks);
  // The options of a print run; says once a run that the MICR line is drawn from outlines.
  PrintOptions PrintingOptions(PrintProgress* progress);
  void ShowHelpContents();
  void BuildChecks();
  // Shows the browser modally under `caption`; true when it was closed with OK or a double
  // click, false for Cancel, Escape or the close box.
  bool ShowBrowser(const QString& caption);
  void ShowStatus(const QString& text);
  // The check number of the table's current record for the status bar: "Check 1001" or, for
  // a check without a number, "Check".
  QString CheckName();
  // Makes the table's folder, creates the table when it is missing and opens it shared. On
  // failure returns what went wrong, naming the folder or file and the reason; the table is
  // then closed.
  QString OpenChecks();
  // Turns the commands that need the checks table on or off.
  void SetDatabaseCommandsEnabled(bool enabled);

  Dialogs& dialogs_;
  TMainFormSetup setup_;
  ProgramFolders folders_;
  QString settingsFileName_;
  QString checksFileName_;
  bool databaseAvailable_ = false;
  QString settingsVersion_;
  PrintOffset printOffset_;
  bool micrNoticeShown_ = false;
  // The notes of the check Load last put on the screen (UTF-8 lines, none for a typed check):
  // a copy of that check saved again starts with them, in a memo of its own.
  std::vector<std::string> loadedNotes_;
  // The record Load took the check on the screen from; 0 for a check typed afresh. Notes
  // written for that record since are the notes a copy takes.
  std::int32_t loadedRecord_ = 0;

  QTabWidget* notebook_ = nullptr;
  QLineEdit* firstEdit_ = nullptr;
  QLineEdit* lastEdit_ = nullptr;
  QLineEdit* addressEdit_ = nullptr;
  QLineEdit* cityEdit_ = nullptr;
  QLineEdit* stateEdit_ = nullptr;
  QLineEdit* zipEdit_ = nullptr;
  QLineEdit* bankName_ = nullptr;
  QLineEdit* bankAddress_ = nullptr;
  QLineEdit* bankCity_ = nullptr;
  QLineEdit* bankState_ = nullptr;
  QLineEdit* bankZip_ = nullptr;
  QLineEdit* abaNumber_ = nullptr;
  QLineEdit* accountNumber_ = nullptr;
  QLabel* abaCheckLbl_ = nullptr;
  TDateEdit* transDate_ = nullptr;
  TAmountEdit* amountNumbers_ = nullptr;
  QLineEdit* payeeNameEdit_ = nullptr;
  QLineEdit* amountEnglish_ = nullptr;
  QLineEdit* checkNumber_ = nullptr;
  std::array<QLineEdit*, 16> textEdits_{};
  // Each page's fields in tab order.
  std::array<std::vector<QWidget*>, 3> pageFields_;

  std::array<QToolButton*, 8> buttons_{};
  QAction* printCheck1_ = nullptr;
  QAction* printPreview1_ = nullptr;
  QAction* depositList1_ = nullptr;
  QAction* exit1_ = nullptr;
  QAction* viewastable_ = nullptr;
  QAction* pack_ = nullptr;
  QAction* contents1_ = nullptr;
  QAction* about1_ = nullptr;

  std::unique_ptr<TKsDbf> checks_;
  TViewDataForm* viewDataForm_ = nullptr;  // child window, deleted before checks_
  TNotesForm* notesForm_ = nullptr;        // child window, deleted before checks_
  TPosition* position1_ = nullptr;         // child QObject
  THelpWindow* helpWindow_ = nullptr;      // child window, made on first use
};

}  // namespace payquill
