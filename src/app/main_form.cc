// TMainForm: building the window, start-up and shutdown, change marks and keyboard handling.
// The command handlers are in main_form_commands.cc.
#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <span>

#include "app/amount_edit.h"
#include "app/common_controls.h"
#include "app/date_edit.h"
#include "app/dialogs.h"
#include "app/glyphs.h"
#include "app/notes_form.h"
#include "app/plain_edit.h"
#include "app/position.h"
#include "app/view_data_form.h"
#include "printing/telephone_check.h"
#include "table/ks_dbf.h"
#include "table/ks_messages.h"

namespace payquill {
namespace {

constexpr int kLabelGap = 16;  // a label stands this far above its field
constexpr int kFieldHeight = 21;

struct ButtonSpec {
  const char* name;
  const char* caption;
  const char* hint;
  Glyph glyph;
  int left;
};

constexpr std::array<ButtonSpec, 8> kButtons{{
    {"PrintBtn", "Print", "Print Check", Glyph::kPrint, 8},
    {"SaveCheck", "&Save", "Add Check Data to Database", Glyph::kSave, 72},
    {"LoadCheck", "&Load", "Load Check from Database", Glyph::kLoad, 136},
    {"ViewChecks", "&View", "View Checks Database", Glyph::kView, 200},
    {"ClearCheck", "Clear", "Clear Check Fields", Glyph::kClear, 264},
    {"CheckNotes", "&Notes", "View/Edit Individual Check Notes", Glyph::kNotes, 328},
    {"HelpBtn", "&Help", "Show Online Help", Glyph::kHelp, 392},
    {"ExitBtn", "E&xit", "Exit Program", Glyph::kExit, 456},
}};

struct FieldSpec {
  QLineEdit* TMainForm::*field;
  const char* name;
  const char* label;
  const char* hint;
  int maxLength;
  int left;
  int top;
  int width;
};

QFont LabelFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  return font;
}

void AddLabel(QWidget* page, const char* text, int left, int top, int width) {
  auto* label = new QLabel(QString::fromUtf8(text), page);
  label->setFont(LabelFont());
  label->setGeometry(left, top - kLabelGap, std::max(width, 120), kLabelGap);
}

// Places `field` at its spot with the label above it and its hint.
void Place(QWidget* field, QWidget* page, const char* name, const char* label, const char* hint,
           int left, int top, int width) {
  field->setParent(page);
  field->setObjectName(QString::fromLatin1(name));
  field->setToolTip(QString::fromUtf8(hint));
  field->setGeometry(left, top, width, kFieldHeight);
  AddLabel(page, label, left, top, width);
}

// The settings file in `folder`: the program file's name with its extension replaced by ".ini".
QString SettingsFileFor(const QString& programFile, const QString& folder) {
  QString name = QFileInfo(programFile).fileName();
  if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) name.truncate(dot);
  return QDir(folder).filePath(name + QStringLiteral(".ini"));
}

}  // namespace

TMainForm::TMainForm(Dialogs& dialogs, TMainFormSetup setup, QWidget* parent)
    : TMainFormBase(parent), dialogs_(dialogs), setup_(std::move(setup)) {
  if (setup_.programFile.isEmpty()) setup_.programFile = QApplication::applicationFilePath();
  if (!setup_.commonControlsVersion) setup_.commonControlsVersion = CommonControlsVersion;
  if (!setup_.printerSelection) setup_.printerSelection = std::make_unique<PrintDialogSelection>();
  if (!setup_.isWritableFolder) setup_.isWritableFolder = IsWritableFolder;
  setup_.programFile = QFileInfo(setup_.programFile).absoluteFilePath();
  folders_ = ChooseProgramFolders(setup_.programFile, setup_.isWritableFolder(ProgramDir()));

  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Payquill"));
  SetCaptionTextColor(Qt::white);
  SetGradientStartColor(Qt::black);
  SetGradientStopColor(QColor(0, 0, 255));
  SetPaintGradient(gfpAlways);
  setWindowIcon(ProgramIcon());
  BuildToolBar();
  BuildMenus();
  BuildNotebook();
  SetTabOrder();
  statusBar()->setObjectName(QStringLiteral("StatusBar1"));
  resize(536, 432);
  move(133, 101);

  position1_ = new TPosition(this, folders_.config);
  position1_->setObjectName(QStringLiteral("Position1"));
  position1_->SetIniFileName(QStringLiteral("mainform.ini"));
  position1_->Restore();
  BuildChecks();
  FormCreate();
  // The browser and the notes window are made hidden once the table is open.
  viewDataForm_ = new TViewDataForm(this, checks_.get(), dialogs_);
  viewDataForm_->PrintChecks = [this](const std::vector<std::int32_t>& records) {
    PrintStoredChecks(records);
  };
  notesForm_ = new TNotesForm(this, *checks_, dialogs_);
}

TMainForm::~TMainForm() {
  // The windows' controls are linked to the table: they go first.
  delete notesForm_;
  delete viewDataForm_;
  checks_.reset();
  SetKsWarningHandler(nullptr);
}

void TMainForm::BuildToolBar() {
  auto* toolBar = new QToolBar(this);
  toolBar->setObjectName(QStringLiteral("CoolBar1"));
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->toggleViewAction()->setVisible(false);
  toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
  // The buttons stand at fixed places on a panel 78 pixels high.
  auto* panel = new QWidget(toolBar);
  panel->setFixedHeight(78);
  panel->setMinimumWidth(520);
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    const ButtonSpec& spec = kButtons[i];
    auto* button = new QToolButton(panel);
    button->setObjectName(QString::fromLatin1(spec.name));
    button->setText(QString::fromLatin1(spec.caption));  // "&" makes the Alt shortcut
    button->setToolTip(QString::fromLatin1(spec.hint));
    button->setIcon(ToolGlyph(spec.glyph));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);  // flat until the mouse is over it
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(spec.left, 10, 57, 57);
    buttons_[i] = button;
  }
  // Alt+H belongs to the Help menu; the Help button keeps its underlined caption.
  HelpBtn()->setShortcut(QKeySequence());
  toolBar->addWidget(panel);
  addToolBar(Qt::TopToolBarArea, toolBar);

  connect(PrintBtn(), &QToolButton::clicked, this, &TMainForm::PrintBtnClick);
  connect(ClearCheck(), &QToolButton::clicked, this, &TMainForm::ClearCheckClick);
  connect(HelpBtn(), &QToolButton::clicked, this, &TMainForm::HelpBtnClick);
  connect(ExitBtn(), &QToolButton::clicked, this, &TMainForm::ExitBtnClick);
  connect(SaveCheck(), &QToolButton::clicked, this, &TMainForm::SaveCheckClick);
  connect(LoadCheck(), &QToolButton::clicked, this, &TMainForm::LoadCheckClick);
  connect(ViewChecks(), &QToolButton::clicked, this, &TMainForm::ViewChecksClick);
  connect(CheckNotes(), &QToolButton::clicked, this, &TMainForm::CheckNotesClick);
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  const auto add = [this](QMenu* menu, const char* name, const char* text, const char* hint) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(QString::fromLatin1(hint));
    return action;
  };
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  printCheck1_ = add(file, "PrintCheck1", "&Print Check", "Print Check");
  printPreview1_ = add(file, "PrintPreview1", "Print Pre&view", "Show the check as it will print");
  depositList1_ = add(file, "DepositList1", "&Deposit List...",
                      "Print the checks of a date range for the bank");
  file->addSeparator();
  exit1_ = add(file, "Exit1", "E&xit", "Exit Program");

  QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
  tools->setObjectName(QStringLiteral("Tools1"));
  QMenu* utilities = tools->addMenu(QStringLiteral("&Database Utilities"));
  utilities->setObjectName(QStringLiteral("DatabaseUtilities1"));
  utilities->setToolTipsVisible(true);
  viewastable_ =
      add(utilities, "Viewastable", "&View as Table", "Display Checks Database in Table Format");
  pack_ = add(utilities, "pack", "&Pack", "Remove Records Marked for Deletion");
  connect(viewastable_, &QAction::triggered, this, &TMainForm::ViewastableClick);
  connect(pack_, &QAction::triggered, this, &TMainForm::packClick);

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  contents1_ = add(help, "Contents1", "&Contents", "Show Online Help");
  about1_ = add(help, "About1", "&About", "About Payquill");

  connect(printCheck1_, &QAction::triggered, this, &TMainForm::PrintCheck1Click);
  connect(printPreview1_, &QAction::triggered, this, &TMainForm::PrintPreview1Click);
  connect(depositList1_, &QAction::triggered, this, &TMainForm::DepositList1Click);
  connect(exit1_, &QAction::triggered, this, &TMainForm::Exit1Click);
  connect(contents1_, &QAction::triggered, this, &TMainForm::Contents1Click);
  connect(about1_, &QAction::triggered, this, &TMainForm::About1Click);
}

void TMainForm::BuildNotebook() {
  notebook_ = new QTabWidget(this);
  notebook_->setObjectName(QStringLiteral("OvcNotebook1"));
  notebook_->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { width: 174px; height: 18px; font-family: Arial; }"
                     " QTabBar::tab:selected { font-weight: bold; }"));
  setCentralWidget(notebook_);

  const auto page = [this](const char* caption, const char* hint) {
    auto* widget = new QWidget(notebook_);
    const int index = notebook_->addTab(widget, QString::fromLatin1(caption));
    notebook_->setTabToolTip(index, QString::fromLatin1(hint));
    widget->setToolTip(QString::fromLatin1(hint));
    return widget;
  };
  const auto addFields = [this](QWidget* widget, std::span<const FieldSpec> specs) {
    for (const FieldSpec& spec : specs) {
      auto* edit = new TEdit(widget);
      edit->SetMaxLength(spec.maxLength);
      Place(edit, widget, spec.name, spec.label, spec.hint, spec.left, spec.top, spec.width);
      this->*spec.field = edit;
    }
  };

  static const FieldSpec kPayor[] = {
      {&TMainForm::firstEdit_, "FirstEdit", "First Name", "First name of Payor", 20, 24, 32, 161},
      {&TMainForm::lastEdit_, "LastEdit", "Last Name", "Payor's Last Name", 30, 200, 32, 177},
      {&TMainForm::addressEdit_, "AddressEdit", "Payor Address", "Payor's Address", 40, 24, 80,
       353},
      {&TMainForm::cityEdit_, "CityEdit", "City", "Payor's City", 30, 24, 128, 177},
      {&TMainForm::stateEdit_, "StateEdit", "State", "Payor's State", 2, 216, 128, 49},
      {&TMainForm::zipEdit_, "ZipEdit", "Zipcode", "Payor's Zipcode", 10, 280, 128, 97},
  };
  static const FieldSpec kBank[] = {
      {&TMainForm::bankName_, "BankName", "Bank Name", "Bank Name as it appears on check", 35, 24,
       32, 353},
      {&TMainForm::bankAddress_, "BankAddress", "Bank Address",
       "Bank Address as it appears on Check", 35, 24, 80, 353},
      {&TMainForm::bankCity_, "BankCity", "City", "Bank City as it appears on Check", 30, 24, 128,
       177},
      {&TMainForm::bankState_, "BankState", "State", "Bank State (if any) as it appears on Check",
       2, 216, 128, 49},
      {&TMainForm::bankZip_, "BankZip", "Zipcode", "Bank Zipcode (If any) as it appears on check",
       10, 280, 128, 97},
      {&TMainForm::abaNumber_, "ABANumber", "ABA Number", "9 Digit ABA number on Check", 9, 24, 176,
       81},
      {&TMainForm::accountNumber_, "AccountNumber", "Account Number", "Individual's Account number",
       20, 144, 176, 233},
  };
  static const FieldSpec kCheckTexts[] = {
      {&TMainForm::payeeNameEdit_, "PayeeNameEdit", "Payee Name", "Pay to the order of", 35, 24,
       128, 313},
      {&TMainForm::amountEnglish_, "AmountEnglish", "Amount", "Amount of Check in words", 40, 24,
       80, 313},
      {&TMainForm::checkNumber_, "CheckNumber", "Check Number", "Individual Check Number", 9, 24,
       32, 89},
  };

  addFields(page("&Payor Information", "Payor's Personal Information"), kPayor);
  QWidget* bank = page("&Bank Information", "Payor's Bank Information");
  addFields(bank, kBank);
  // The routing number's check digit, shown under the field as it is typed.
  abaCheckLbl_ = new QLabel(bank);
  abaCheckLbl_->setObjectName(QStringLiteral("ABACheckLbl"));
  abaCheckLbl_->setFont(LabelFont());
  abaCheckLbl_->setGeometry(24, 176 + kFieldHeight + 2, 353, kLabelGap);
  connect(abaNumber_, &QLineEdit::textChanged, this, &TMainForm::ABANumberChange);
  QWidget* check = page("&Check Information", "Check Details");
  transDate_ = new TDateEdit(check, setup_.dateFormat);
  Place(transDate_, check, "TransDate", "Check Date", "Date check was printed", 304, 32, 121);
  amountNumbers_ = new TAmountEdit(check);
  Place(amountNumbers_, check, "AmountNumbers", "Check Amount", "Amount check is payable for", 136,
        32, 130);
  addFields(check, kCheckTexts);
  connect(amountNumbers_, &TAmountEdit::ValueChanged, this, &TMainForm::AmountNumbersChange);

  textEdits_ = {firstEdit_,     lastEdit_,      addressEdit_,   cityEdit_,   stateEdit_, zipEdit_,
                bankName_,      bankAddress_,   bankCity_,      bankState_,  bankZip_,   abaNumber_,
                accountNumber_, payeeNameEdit_, amountEnglish_, checkNumber_};
}

void TMainForm::SetTabOrder() {
  // The notebook's tabs, then each page's fields in their order; fields of hidden pages are
  // skipped by Qt's chain, so the move from a page's last field to the next page's first
  // field is made by MoveFocus.
  QWidget* const chain[] = {notebook_,      firstEdit_,     lastEdit_,   addressEdit_,
                            cityEdit_,      stateEdit_,     zipEdit_,    bankName_,
                            bankAddress_,   bankCity_,      bankState_,  bankZip_,
                            abaNumber_,     accountNumber_, transDate_,  amountNumbers_,
                            payeeNameEdit_, amountEnglish_, checkNumber_};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) setTabOrder(chain[i], chain[i + 1]);
  pageFields_ = {
      {{firstEdit_, lastEdit_, addressEdit_, cityEdit_, stateEdit_, zipEdit_},
       {bankName_, bankAddress_, bankCity_, bankState_, bankZip_, abaNumber_, accountNumber_},
       {transDate_, amountNumbers_, payeeNameEdit_, amountEnglish_, checkNumber_}}};
  // However the page changes (Alt+letter, a click on its tab), typing goes on in the page's
  // first field: left on the tab row, the next value typed would be lost and every later one
  // land a field too far on.
  connect(notebook_, &QTabWidget::currentChanged, this, [this](int page) {
    if (page >= 0 && page < static_cast<int>(pageFields_.size()) && isVisible()) {
      pageFields_[static_cast<std::size_t>(page)].front()->setFocus(Qt::TabFocusReason);
    }
  });
}

bool TMainForm::MoveFocus(bool forward) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return false;
  const auto is = [focus](QWidget* field) {
    return field == focus || field->focusProxy() == focus;
  };
  const int pages = static_cast<int>(pageFields_.size());
  for (int page = 0; page < pages; ++page) {
    const std::vector<QWidget*>& fields = pageFields_[static_cast<std::size_t>(page)];
    if (forward && is(fields.back())) {
      notebook_->setCurrentIndex((page + 1) % pages);  // focuses the page's first field
      return true;
    }
    if (!forward && is(fields.front())) {
      const int prior = (page + pages - 1) % pages;
      notebook_->setCurrentIndex(prior);
      pageFields_[static_cast<std::size_t>(prior)].back()->setFocus(Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

QString TMainForm::ProgramDir() const { return QFileInfo(setup_.programFile).absolutePath(); }

void TMainForm::FormCreate() {
  // Tool tips are on for the whole application by default. The program's folder is the
  // current directory; the files themselves are named by full paths.
  QDir::setCurrent(ProgramDir());
  // The window sees every key before its controls do (Enter handling below).
  qApp->installEventFilter(this);
  QStringList problems;
  // The first start of an installed copy makes the user's configuration folder; without it
  // the settings and the window's bounds are not kept, and the program runs all the same.
  if (const QString reason = MakeFolder(folders_.config); !reason.isEmpty()) {
    problems << QStringLiteral(
                    "Payquill cannot create the folder %1 for its settings: %2. "
                    "The settings and the window's place will not be kept.")
                    .arg(QDir::toNativeSeparators(folders_.config), reason);
  }
  settingsFileName_ = SettingsFileFor(setup_.programFile, folders_.config);
  ReadSettings();
  // The table components' warnings appear in the plain message box.
  SetKsWarningHandler(
      [this](const std::string& text) { dialogs_.Message(this, QString::fromStdString(text)); });
  if (const QString problem = OpenChecks(); !problem.isEmpty()) {
    problems << problem + QStringLiteral(
                              " Checks can still be typed and printed; Save, Load, View, "
                              "Notes, Pack and the deposit list are turned off.");
  }
  SetDatabaseCommandsEnabled(databaseAvailable_);
  if (!problems.isEmpty()) dialogs_.Error(this, problems.join(QStringLiteral("\n\n")));
}

void TMainForm::ReadSettings() {
  const QSettings ini(settingsFileName_, QSettings::IniFormat);
  settingsVersion_ =
      ini.value(QStringLiteral("Version/Version"), QStringLiteral("1.30")).toString();
  // Offsets beyond an inch are no feed error but a typing one: they are held to an inch.
  const auto offset = [&ini](const char* key) {
    bool number = false;
    const int value = ini.value(QString::fromLatin1(key)).toInt(&number);
    return number ? std::clamp(value, -100, 100) : 0;
  };
  printOffset_ = PrintOffset{offset("Print/HorizontalOffset"), offset("Print/VerticalOffset")};
}

void TMainForm::WriteSettings() {
  QSettings ini(settingsFileName_, QSettings::IniFormat);
  ini.setValue(QStringLiteral("Version/Version"), settingsVersion_);
  ini.sync();
}

void TMainForm::showEvent(QShowEvent* event) {
  TMainFormBase::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TMainForm::FormShow() {
  if (setup_.commonControlsVersion() <= kOldestRefusedCommonControls) {
    QApplication::beep();
    dialogs_.Information(this, QStringLiteral("You need to install the DLL Update\n"
                                              "Please exit Payquill then run the DLL update."));
    // Asked, not forced: the close query still decides. Posted, so that the window is shown
    // and the steps below run first.
    QTimer::singleShot(0, this, &QWidget::close);
  }
  transDate_->SetDate(DateValueOf(QDateTime::currentDateTime()));
  notebook_->setCurrentIndex(0);
  firstEdit_->setFocus(Qt::OtherFocusReason);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TMainForm::FormCloseQuery() {
  return dialogs_.Confirm(this, QStringLiteral("Exit Payquill Now?"));
}

void TMainForm::FormClose() {
  WriteSettings();
  position1_->Save();
  checks_->SetActive(false);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Alt+letter of a page's tab: the page shows with the focus in its first field, also when
  // the page is showing already (the tab row would not report that as a change).
  if (event->type() == QEvent::Shortcut && watched == notebook_->tabBar()) {
    const QKeySequence pressed = static_cast<QShortcutEvent*>(event)->key();
    for (int page = 0; page < notebook_->count(); ++page) {
      if (QKeySequence::mnemonic(notebook_->tabText(page)) != pressed) continue;
      notebook_->setCurrentIndex(page);
      pageFields_[static_cast<std::size_t>(page)].front()->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  }
  // FormKeyDown: Enter anywhere in this window is consumed and moves the focus on like Tab.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
      return TMainFormBase::eventFilter(watched, event);
    }
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (!MoveFocus(true)) focusNextChild();
      return true;
    }
    // Tab from a page's last field goes on to the next page's first field, Shift+Tab from a
    // page's first field back to the page before's last field.
    if (key->key() == Qt::Key_Tab && mods == Qt::NoModifier && MoveFocus(true)) return true;
    if (key->key() == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier &&
        MoveFocus(false)) {
      return true;
    }
  }
  return TMainFormBase::eventFilter(watched, event);
}

bool TMainForm::AnyFieldChanged() const {
  for (const QLineEdit* edit : textEdits_) {
    if (edit->isModified()) return true;
  }
  return amountNumbers_->isModified() || transDate_->IsModified();
}

void TMainForm::ResetChangeMarks() {
  for (QLineEdit* edit : textEdits_) edit->setModified(false);
  amountNumbers_->setModified(false);
  transDate_->SetModified(false);
}

void TMainForm::ClearEntryFields() {
  for (QLineEdit* edit : textEdits_) edit->setText(QString());  // also clears the mark
  amountNumbers_->SetValue(0);
  transDate_->SetDate(DateValueOf(QDateTime::currentDateTime()));
  loadedNotes_.clear();  // a check typed afresh starts without notes
  loadedRecord_ = 0;
}

void TMainForm::AmountNumbersChange() {
  amountEnglish_->setText(
      QString::fromStdString(AmountToWords(amountNumbers_->Value(), setup_.language)));
  amountEnglish_->setCursorPosition(0);  // show the words from their start
}

}  // namespace payquill
