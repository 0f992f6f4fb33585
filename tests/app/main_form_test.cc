/*
 * Drives the main window as a user would, with clicks and keys sent through the fixture's helpers,
 * and compares the result with fields, focus, recorded message boxes, ini files and a printed
 * image. Each test has its own temporary program folder, so windows opened one after another
 * within a test share their ini files, while tests do not. Confirmation answers are scripted
 * before the action that asks, because the question comes up inside that action. Some tests only
 * build the window with MakeForm; those that need focus or typing show it with StartForm.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolButton>

#include "app/amount_edit.h"
#include "app/date_edit.h"
#include "app/plain_edit.h"
#include "app/position.h"
#include "main_form_fixture.h"
#include "printing/check_page.h"

namespace payquill {
namespace {

// Each case types the amount twice, with the user's own words in between. Entering the amount
// field selects its text, so the second typing replaces the amount instead of adding to it. In the
// case "0" the amount ends up the same as before, and the words must still be rewritten.
TEST_F(MainFormTest, TypingAnAmountFillsTheWords) {
  struct Case {
    WordsLanguage language;
    const char* typed;
    const char* words;
  };
  const Case cases[] = {
      {WordsLanguage::kEnglish, "1234.5", "One Thousand Two Hundred Thirty-Four and 50/100"},
      {WordsLanguage::kEnglish, "0", "ZERO  and NO/100"},
      {WordsLanguage::kEnglish, "9999999.99",
       "Nine Million Nine Hundred Ninety-Nine Thousand Nine Hundred Ninety-Nine and 99/100"},
      {WordsLanguage::kGerman, "1234.5", "Eintausendzweihundertvierunddreißig DM und 50 Pf"},
      {WordsLanguage::kGerman, "1", "Eine DM und keine Pf"},
  };
  for (const Case& c : cases) {
    auto form = StartForm({.language = c.language});
    TypeInto(*form, form->AmountNumbers(), QString::fromLatin1(c.typed));
    EXPECT_EQ(form->AmountNumbers()->text(), QString::fromLatin1(c.typed));
    // toStdString gives UTF-8, which is what lets the ß of the German case match its literal.
    EXPECT_EQ(form->AmountEnglish()->text().toStdString(), c.words) << c.typed;
    EXPECT_EQ(form->AmountEnglish()->cursorPosition(), 0);  // shown from their start
    // The words are the program's text, whole although longer than the field's 40 characters.
    // The user may overwrite them, and the next change of the amount replaces them again.
    TypeInto(*form, form->AmountEnglish(), QString());
    // Entering a plain text field puts the cursor at the end, so the words have to be selected for
    // the typing to replace them.
    form->AmountEnglish()->selectAll();
    QTest::keyClicks(form->AmountEnglish(), QStringLiteral("Words of my own"));
    EXPECT_EQ(form->AmountEnglish()->text(), QStringLiteral("Words of my own"));
    TypeInto(*form, form->AmountNumbers(), QString::fromLatin1(c.typed));
    EXPECT_EQ(form->AmountEnglish()->text().toStdString(), c.words) << c.typed;
  }
}

// A key that does not fit is dropped and the keys after it still count. Of "12345678.999x-" the
// field takes seven digits, refuses the 8, takes the point and two nines, then refuses the third
// nine, the x and the minus, which leaves 1234567.99.
TEST_F(MainFormTest, AmountFieldRefusesWhatDoesNotFitThePicture) {
  auto form = StartForm();
  TypeInto(*form, form->AmountNumbers(), QStringLiteral("12345678.999x-"));
  EXPECT_EQ(form->AmountNumbers()->text(), QStringLiteral("1234567.99"));
  EXPECT_EQ(form->AmountNumbers()->Value(), 1234567.99);
  // The third decimal is refused, not rounded in: 5.129 stays at 5.12 and does not become 5.13.
  TypeInto(*form, form->AmountNumbers(), QStringLiteral("5.129"));
  EXPECT_EQ(form->AmountNumbers()->text(), QStringLiteral("5.12"));
  EXPECT_EQ(form->AmountEnglish()->text(), QStringLiteral("Five and 12/100"));
}

// The lists give the expected focus order of each page. Every pass checks the field that the Enter
// of the pass before should have reached, so one wrong step stops the test at the field concerned.
TEST_F(MainFormTest, EnterMovesOnLikeTabOnEveryPage) {
  auto form = StartForm();
  const std::vector<std::vector<QWidget*>> pages = {
      {form->FirstEdit(), form->LastEdit(), form->AddressEdit(), form->CityEdit(),
       form->StateEdit(), form->ZipEdit()},
      {form->BankName(), form->BankAddress(), form->BankCity(), form->BankState(), form->BankZip(),
       form->ABANumber(), form->AccountNumber()},
      {form->TransDate()->Editor(), form->AmountNumbers(), form->PayeeNameEdit(),
       form->AmountEnglish(), form->CheckNumber()},
  };
  for (int page = 0; page < 3; ++page) {
    ShowPage(*form, page);
    const std::vector<QWidget*>& fields = pages[page];
    fields.front()->setFocus();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      QWidget* field = QApplication::focusWidget();
      ASSERT_EQ(field, fields[i]) << "page " << page << " field " << i;
      // The signal is named by string because the field is known here only as a QWidget. A count
      // of zero shows that Enter was turned into a focus move before the field could act on it.
      QSignalSpy returnPressed(field, SIGNAL(returnPressed()));
      QTest::keyClick(field, Qt::Key_Return);
      EXPECT_EQ(returnPressed.count(), 0) << "Enter reached " << field->objectName().toStdString();
    }
    // After the page's last field the focus goes on to the next page's first field.
    const int next = (page + 1) % 3;
    // Page 2 is followed by page (2 + 1) % 3 = 0, so Enter in the last field of the check page
    // leads round to the first page.
    EXPECT_EQ(form->OvcNotebook1()->currentIndex(), next);
    EXPECT_EQ(QApplication::focusWidget(), pages[next].front()) << "page " << page;
  }
  // Keypad Enter counts as Enter.
  ShowPage(*form, 0);
  form->FirstEdit()->setFocus();
  QTest::keyClick(form->FirstEdit(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->LastEdit());
}

// Typing a whole check by keyboard: Alt+letter turns the page and puts the focus in its first
// field, Tab from a page's last field goes on to the next page, Shift+Tab back. No value is
// lost on the tab row and none lands a field too far on.
TEST_F(MainFormTest, PagesTurnedByKeyboardStartInTheirFirstField) {
  // Nothing is clicked in this test. The first text goes to wherever the focus is once the window
  // is shown, and each later one to wherever the keys before it have led.
  auto form = StartForm();
  const auto typeHere = [](const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
  };
  // The key is sent to the focused widget, as a real keyboard would do, and the focus must not be
  // left on the tab row, where the next typed text would be lost.
  const auto alt = [&form](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    EXPECT_NE(QApplication::focusWidget(), form->OvcNotebook1()->tabBar());
  };
  // Qt reports Shift+Tab as the separate key Backtab, so the key code has to change along with the
  // modifier.
  const auto tab = [](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), modifiers ? Qt::Key_Backtab : Qt::Key_Tab,
                    modifiers);
  };
  typeHere("Ann");
  alt(Qt::Key_B);
  EXPECT_EQ(form->OvcNotebook1()->currentIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form->BankName());
  typeHere("First Bank");
  // Five steps lead from the bank name over address, city, state and zipcode to the ABA number.
  for (int i = 0; i < 5; ++i) tab();
  typeHere("123456780");
  tab();
  typeHere("998877");
  EXPECT_EQ(form->ABANumber()->text(), "123456780");
  EXPECT_EQ(form->AccountNumber()->text(), "998877");
  // From the bank page's last field to the check page's first field.
  tab();
  EXPECT_EQ(form->OvcNotebook1()->currentIndex(), 2);
  EXPECT_EQ(QApplication::focusWidget(), form->TransDate()->Editor());
  // A field used last on a page is not where Alt+letter lands.
  form->CheckNumber()->setFocus();
  alt(Qt::Key_P);
  EXPECT_EQ(QApplication::focusWidget(), form->FirstEdit());
  alt(Qt::Key_C);
  EXPECT_EQ(QApplication::focusWidget(), form->TransDate()->Editor());
  // Alt+letter of the page showing already goes to its first field as well.
  form->CheckNumber()->setFocus();
  alt(Qt::Key_C);
  EXPECT_EQ(QApplication::focusWidget(), form->TransDate()->Editor());
  // Shift+Tab from a page's first field goes back to the page before's last field.
  tab(Qt::ShiftModifier);
  EXPECT_EQ(form->OvcNotebook1()->currentIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form->AccountNumber());
  EXPECT_EQ(form->BankName()->text(), "First Bank");
  EXPECT_EQ(form->FirstEdit()->text(), "Ann");
}

// These start values come from showing the window.
TEST_F(MainFormTest, ShowingTheWindowSetsTodayAndFocusesFirstName) {
  auto form = StartForm();
  EXPECT_EQ(form->TransDate()->CalendarDate(), QDate::currentDate());
  EXPECT_EQ(form->TransDate()->Editor()->text(), QDate::currentDate().toString("MM/dd/yyyy"));
  EXPECT_EQ(QApplication::focusWidget(), form->FirstEdit());
  EXPECT_EQ(form->OvcNotebook1()->currentIndex(), 0);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Payquill"));
  // Putting in today's date is the program's doing, so a fresh check must not count as changed.
  EXPECT_FALSE(form->AnyFieldChanged());
  EXPECT_TRUE(dialogs_.Shown().empty());
}

// The marks are reset after every edit, so each field has to raise the change by itself and cannot
// pass on the mark of the one before.
TEST_F(MainFormTest, ChangeMarksFollowTheUsersEditsOnly) {
  auto form = StartForm();
  // Typing one letter into any of the sixteen text fields marks the check changed.
  for (QLineEdit* edit : form->TextEdits()) {
    ASSERT_FALSE(form->AnyFieldChanged()) << edit->objectName().toStdString();
    TypeInto(*form, edit, QStringLiteral("x"));
    EXPECT_TRUE(form->AnyFieldChanged()) << edit->objectName().toStdString();
    form->ResetChangeMarks();
  }
  TypeInto(*form, form->AmountNumbers(), QStringLiteral("7"));
  EXPECT_TRUE(form->AnyFieldChanged());
  form->ResetChangeMarks();
  // A day picked in the calendar and nothing else.
  ShowPage(*form, 2);
  form->TransDate()->setFocus();
  // Alt+Down opens the calendar. The keys then go to the item view inside QCalendarWidget, which
  // shows the days: Right moves from today to tomorrow and Return picks it and closes the
  // calendar.
  QTest::keyClick(form->TransDate()->Editor(), Qt::Key_Down, Qt::AltModifier);
  QCalendarWidget* calendar = form->TransDate()->Calendar();
  ASSERT_TRUE(calendar->isVisible());
  auto* days = calendar->findChild<QAbstractItemView*>();
  ASSERT_NE(days, nullptr);
  QTest::keyClick(days, Qt::Key_Right);
  QTest::keyClick(days, Qt::Key_Return);
  EXPECT_FALSE(calendar->isVisible());
  EXPECT_EQ(form->TransDate()->CalendarDate(), QDate::currentDate().addDays(1));
  EXPECT_TRUE(form->AnyFieldChanged());
  form->ResetChangeMarks();
  // Text, amounts and dates that the program puts in are no change.
  for (QLineEdit* edit : form->TextEdits()) edit->setText(QStringLiteral("set by program"));
  form->AmountNumbers()->SetValue(12.5);
  form->TransDate()->SetDate(DateValueOf(QDate(2026, 1, 2)));
  EXPECT_FALSE(form->AnyFieldChanged());
  // Clear leaves the check unchanged, also after edits.
  TypeInto(*form, form->AddressEdit(), QStringLiteral("1"));
  // Makes sure there is a mark to remove, as the check after Clear would otherwise pass without
  // Clear doing anything.
  ASSERT_TRUE(form->AnyFieldChanged());
  QTest::mouseClick(form->ClearCheck(), Qt::LeftButton);
  EXPECT_FALSE(form->AnyFieldChanged());
}

// Every field gets a value first, so that an empty one afterwards is the work of Clear. The text
// itself does not matter; the state fields have room for two characters only.
TEST_F(MainFormTest, ClearEmptiesTheCheckWithoutAsking) {
  auto form = StartForm();
  for (QLineEdit* edit : form->TextEdits()) TypeInto(*form, edit, QStringLiteral("abc"));
  TypeInto(*form, form->AmountNumbers(), QStringLiteral("42"));
  ASSERT_FALSE(form->AmountEnglish()->text().isEmpty());
  // A date far from today, so that the return to the current date can be seen.
  form->TransDate()->SetDate(DateValueOf(QDate(2001, 2, 3)));

  QTest::mouseClick(form->ClearCheck(), Qt::LeftButton);
  // This includes the words field. A typed amount of 0 gives "ZERO  and NO/100", but after Clear
  // the amount is zero and the words must be empty all the same.
  for (QLineEdit* edit : form->TextEdits()) {
    EXPECT_EQ(edit->text(), QString()) << edit->objectName().toStdString();
  }
  EXPECT_EQ(form->AmountNumbers()->Value(), 0.0);
  EXPECT_EQ(form->AmountNumbers()->text(), QStringLiteral("0.00"));
  EXPECT_EQ(form->TransDate()->CalendarDate(), QDate::currentDate());
  // Date and time: the value carries the time of day as its fraction.
  EXPECT_NEAR(form->TransDate()->Date(), DateValueOf(QDateTime::currentDateTime()), 1.0 / 24);
  EXPECT_TRUE(dialogs_.Shown().empty());
}

// One answer is scripted for each attempt to close. The three refusals must leave window, fields,
// words and change mark as they were, and only the final yes may write the two ini files.
TEST_F(MainFormTest, AnsweringNoToTheCloseQueryKeepsTheWindowAndTheCheck) {
  auto form = StartForm();
  TypeInto(*form, form->FirstEdit(), QStringLiteral("Ada"));
  TypeInto(*form, form->AmountNumbers(), QStringLiteral("10"));
  // Every way of closing asks: the Exit button, File > Exit, the window's close box.
  dialogs_.AnswerConfirm(false);
  QTest::mouseClick(form->ExitBtn(), Qt::LeftButton);
  dialogs_.AnswerConfirm(false);
  form->Exit1()->trigger();
  dialogs_.AnswerConfirm(false);
  // close() returns false when the window refuses to close, so the answer No has to reach the
  // caller too.
  EXPECT_FALSE(form->close());
  const ShownBox query{BoxKind::kConfirm, "Exit Payquill Now?"};
  // The boxes add up over the three attempts, so this also shows that each asked exactly once and
  // that no other box came up.
  EXPECT_EQ(dialogs_.Shown(), (std::vector<ShownBox>{query, query, query}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->FirstEdit()->text(), QStringLiteral("Ada"));
  EXPECT_EQ(form->AmountEnglish()->text(), QStringLiteral("Ten and NO/100"));
  EXPECT_TRUE(form->AnyFieldChanged());
  // Nothing of the close steps ran.
  EXPECT_FALSE(QFile::exists(DirFile("mainform.ini")));
  EXPECT_FALSE(QFile::exists(DirFile("payquill.ini")));

  dialogs_.AnswerConfirm(true);
  form->Exit1()->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(QFile::exists(DirFile("mainform.ini")));
  EXPECT_TRUE(QFile::exists(DirFile("payquill.ini")));
}

// The first window lives in a block of its own, so it is closed and destroyed before the file is
// read and the second window is built.
TEST_F(MainFormTest, BoundsAreSavedAndRestoredThroughMainformIni) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QRect moved;
  {
    auto form = StartForm();
    // First start: the designed size, centred on the screen.
    EXPECT_EQ(form->size(), QSize(536, 432));
    EXPECT_EQ(form->pos(), QPoint((screen.width() - 536) / 2, (screen.height() - 432) / 2));
    EXPECT_EQ(form->Position1().IniFilePath(), DirFile("mainform.ini"));
    form->resize(600, 450);
    form->move(17, 23);
    // The bounds are read back from the window instead of repeating 600 x 450 at (17, 23), so the
    // comparison holds for whatever position and size the window really took.
    moved = QRect(form->pos(), form->size());
    dialogs_.AnswerConfirm(true);
    ASSERT_TRUE(form->close());
  }
  QSettings ini(DirFile("mainform.ini"), QSettings::IniFormat);
  EXPECT_EQ(ini.value("Values/Width").toInt(), moved.width());
  EXPECT_EQ(ini.value("Values/Height").toInt(), moved.height());
  EXPECT_EQ(ini.value("Values/Left").toInt(), moved.left());
  EXPECT_EQ(ini.value("Values/Top").toInt(), moved.top());
  // Only the one section may be in the file; a new section written to mainform.ini has to be added
  // here.
  EXPECT_EQ(ini.childGroups(), QStringList{QStringLiteral("Values")});

  auto again = MakeForm();  // bounds are restored while the window is built
  EXPECT_EQ(QRect(again->pos(), again->size()), moved);
}

// Three windows run in turn on the same ini file: the first is closed maximised, the second must
// start maximised and is closed at normal size, and the third must start normal.
TEST_F(MainFormTest, AWindowClosedMaximisedComesBackMaximised) {
  QRect normal;
  {
    auto form = StartForm();
    form->resize(600, 450);
    form->move(17, 23);
    // Taken before maximising, since the window's size afterwards is that of the maximised state.
    normal = QRect(form->pos(), form->size());
    form->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(form->isMaximized());
    dialogs_.AnswerConfirm(true);
    ASSERT_TRUE(form->close());
  }
  {
    // The block ends the life of this settings object before the next window works with the same
    // file.
    QSettings ini(DirFile("mainform.ini"), QSettings::IniFormat);
    EXPECT_TRUE(ini.value("Values/Maximized").toBool());
    // The bounds kept are those the window had before it was maximised.
    EXPECT_EQ(ini.value("Values/Width").toInt(), normal.width());
    EXPECT_EQ(ini.value("Values/Height").toInt(), normal.height());
  }
  auto again = StartForm();
  EXPECT_TRUE(again->isMaximized());
  // Leaving the maximised state shows that the earlier size was restored along with it, not just
  // the flag.
  again->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(again->size(), normal.size());
  // Closed normal, it comes back normal.
  dialogs_.AnswerConfirm(true);
  ASSERT_TRUE(again->close());
  // Assigning nothing and letting the old window live on would leave two at once, so it is
  // destroyed before the third starts.
  again.reset();
  EXPECT_FALSE(StartForm()->isMaximized());
}

// The first run finds no file and writes the default version. The file is then changed by hand to
// a different text, and the second run must both show that text and leave it in place on closing.
TEST_F(MainFormTest, SettingsVersionIsKeptAcrossRuns) {
  const QString settings = DirFile("payquill.ini");
  {
    auto form = MakeForm();  // no settings file yet
    EXPECT_EQ(form->SettingsFileName(), settings);
    EXPECT_EQ(form->SettingsVersion(), QStringLiteral("1.30"));
    dialogs_.AnswerConfirm(true);
    form->show();
    ASSERT_TRUE(form->close());
  }
  EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Version/Version").toString(),
            QStringLiteral("1.30"));
  // The temporary object writes its change to disk when it is destroyed at the end of this
  // statement, so the window built next reads the new value.
  QSettings(settings, QSettings::IniFormat).setValue("Version/Version", "2.07 beta");
  {
    auto form = MakeForm();
    EXPECT_EQ(form->SettingsVersion(), QStringLiteral("2.07 beta"));
    dialogs_.AnswerConfirm(true);
    form->show();
    ASSERT_TRUE(form->close());
  }
  EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Version/Version").toString(),
            QStringLiteral("2.07 beta"));
}

// Building the window is enough to change the current folder; it is never shown here. Canonical
// paths are compared because a temporary folder may be reached through a symbolic link.
TEST_F(MainFormTest, StartingElsewhereWorksInTheProgramsFolder) {
  QDir::setCurrent(QDir::tempPath());
  auto form = MakeForm();
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(dir_.path()).canonicalPath());
}

TEST_F(MainFormTest, TooOldWindowLibraryAsksToCloseAndRunsOnAfterNo) {
  struct Case {
    std::uint32_t version;
    bool refused;
  };
  // The high 16 bits hold the major and the low 16 bits the minor version. 0x00040046 is 4.70, as
  // 0x46 is 70, and is refused; 0x00040047 is 4.71 and the lowest version accepted here. A version
  // of 0 is refused as well.
  const Case cases[] = {{0, true}, {0x00040046, true}, {0x00040047, false}, {0x00060004, false}};
  for (const Case& c : cases) {
    dialogs_.ClearShown();
    // An answer is scripted only where the question is expected, as the accepted versions must not
    // ask at all.
    if (c.refused) dialogs_.AnswerConfirm(false);
    auto form = StartForm({.libraryVersion = c.version});
    QApplication::processEvents();  // the posted request to close
    std::vector<ShownBox> expected;
    if (c.refused) {
      expected = {{BoxKind::kInformation,
                   "You need to install the DLL Update\nPlease exit Payquill then run the DLL "
                   "update."},
                  {BoxKind::kConfirm, "Exit Payquill Now?"}};
    }
    // The order counts: the notice comes before the question whether to exit.
    EXPECT_EQ(dialogs_.Shown(), expected) << std::hex << c.version;
    EXPECT_TRUE(form->isVisible());
    // The remaining start steps ran.
    EXPECT_EQ(form->TransDate()->CalendarDate(), QDate::currentDate());
    EXPECT_EQ(QApplication::focusWidget(), form->FirstEdit());
  }
}

// Fields are looked up by object name, so those names must stay as they are in the table.
// Positions are relative to the notebook page, which is why FirstEdit and BankName can both stand
// at (24, 32).
TEST_F(MainFormTest, WindowHoldsEveryFieldWithItsLabelHintAndLength) {
  struct FieldCase {
    const char* name;
    const char* label;
    const char* hint;
    int maxLength;  // 0: not a plain text field
    QRect geometry;
  };
  const FieldCase cases[] = {
      {"FirstEdit", "First Name", "First name of Payor", 20, {24, 32, 161, 21}},
      {"LastEdit", "Last Name", "Payor's Last Name", 30, {200, 32, 177, 21}},
      {"AddressEdit", "Payor Address", "Payor's Address", 40, {24, 80, 353, 21}},
      {"CityEdit", "City", "Payor's City", 30, {24, 128, 177, 21}},
      {"StateEdit", "State", "Payor's State", 2, {216, 128, 49, 21}},
      {"ZipEdit", "Zipcode", "Payor's Zipcode", 10, {280, 128, 97, 21}},
      {"BankName", "Bank Name", "Bank Name as it appears on check", 35, {24, 32, 353, 21}},
      {"BankAddress", "Bank Address", "Bank Address as it appears on Check", 35, {24, 80, 353, 21}},
      {"BankCity", "City", "Bank City as it appears on Check", 30, {24, 128, 177, 21}},
      {"BankState", "State", "Bank State (if any) as it appears on Check", 2, {216, 128, 49, 21}},
      {"BankZip",
       "Zipcode",
       "Bank Zipcode (If any) as it appears on check",
       10,
       {280, 128, 97, 21}},
      {"ABANumber", "ABA Number", "9 Digit ABA number on Check", 9, {24, 176, 81, 21}},
      {"AccountNumber", "Account Number", "Individual's Account number", 20, {144, 176, 233, 21}},
      {"TransDate", "Check Date", "Date check was printed", 0, {304, 32, 121, 21}},
      {"AmountNumbers", "Check Amount", "Amount check is payable for", 0, {136, 32, 130, 21}},
      {"PayeeNameEdit", "Payee Name", "Pay to the order of", 35, {24, 128, 313, 21}},
      {"AmountEnglish", "Amount", "Amount of Check in words", 40, {24, 80, 313, 21}},
      {"CheckNumber", "Check Number", "Individual Check Number", 9, {24, 32, 89, 21}},
  };
  auto form = MakeForm();
  for (const FieldCase& c : cases) {
    auto* field = form->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(field->toolTip(), QString::fromLatin1(c.hint)) << c.name;
    EXPECT_EQ(field->geometry(), c.geometry) << c.name;
    // The result of the cast is used without a check, so a row for a field that is not a TEdit
    // must have 0 as its length.
    if (c.maxLength != 0) {
      EXPECT_EQ(qobject_cast<TEdit*>(field)->MaxLength(), c.maxLength) << c.name;
    }
    // The label stands 16 pixels above the field, in Arial of 13 pixels.
    QLabel* label = nullptr;
    // Labels are found by place, not by name: for FirstEdit at (24, 32) the label must start at
    // (24, 16). Searching only the field's own page keeps apart labels such as the two called
    // City, which have the same position on different pages.
    for (QLabel* l : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (l->geometry().topLeft() == c.geometry.topLeft() - QPoint(0, 16)) label = l;
    }
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_EQ(label->text(), QString::fromLatin1(c.label)) << c.name;
    EXPECT_EQ(label->font().pixelSize(), 13) << c.name;
  }
  QTabWidget* notebook = form->OvcNotebook1();
  ASSERT_EQ(notebook->count(), 3);
  const char* const tabs[][2] = {{"&Payor Information", "Payor's Personal Information"},
                                 {"&Bank Information", "Payor's Bank Information"},
                                 {"&Check Information", "Check Details"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notebook->tabText(i), QString::fromLatin1(tabs[i][0]));
    EXPECT_EQ(notebook->tabToolTip(i), QString::fromLatin1(tabs[i][1]));
  }
  EXPECT_EQ(form->statusBar()->currentMessage(), QString());
}

// The window is built but not shown, since captions, hints, places and enabled states are all set
// by then.
TEST_F(MainFormTest, ToolBarAndMenusCarryTheirCommands) {
  struct ButtonCase {
    QToolButton* button;
    const char* caption;
    const char* hint;
    int left;
    bool enabled;
  };
  auto form = MakeForm();
  // The buttons are 57 pixels wide and start 64 apart, so 7 pixels stay free between them: the
  // first ends at 8 + 57 = 65 and the second starts at 72.
  const ButtonCase buttons[] = {
      {form->PrintBtn(), "Print", "Print Check", 8, true},
      {form->SaveCheck(), "&Save", "Add Check Data to Database", 72, true},
      {form->LoadCheck(), "&Load", "Load Check from Database", 136, true},
      {form->ViewChecks(), "&View", "View Checks Database", 200, true},
      {form->ClearCheck(), "Clear", "Clear Check Fields", 264, true},
      {form->CheckNotes(), "&Notes", "View/Edit Individual Check Notes", 328, true},
      {form->HelpBtn(), "&Help", "Show Online Help", 392, true},
      {form->ExitBtn(), "E&xit", "Exit Program", 456, true},
  };
  for (const ButtonCase& c : buttons) {
    EXPECT_EQ(c.button->text(), QString::fromLatin1(c.caption));
    EXPECT_EQ(c.button->toolTip(), QString::fromLatin1(c.hint));
    EXPECT_EQ(c.button->geometry(), QRect(c.left, 10, 57, 57)) << c.caption;
    EXPECT_EQ(c.button->isEnabled(), c.enabled) << c.caption;
    EXPECT_FALSE(c.button->icon().isNull()) << c.caption;
  }
  struct ActionCase {
    QAction* action;
    const char* text;
    bool enabled;
  };
  const ActionCase actions[] = {
      {form->PrintCheck1(), "&Print Check", true},   {form->Exit1(), "E&xit", true},
      {form->Viewastable(), "&View as Table", true}, {form->Pack(), "&Pack", true},
      {form->Contents1(), "&Contents", true},        {form->About1(), "&About", true},
  };
  for (const ActionCase& c : actions) {
    EXPECT_EQ(c.action->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(c.action->isEnabled(), c.enabled) << c.text;
  }
  EXPECT_EQ(form->Viewastable()->toolTip(),
            QStringLiteral("Display Checks Database in Table Format"));
  EXPECT_EQ(form->Pack()->toolTip(), QStringLiteral("Remove Records Marked for Deletion"));
}

// Answers the print dialog with a white letter-size page at 100 dots per inch, or cancels it.
class PictureSelection final : public PrinterSelection {
 public:
  // Resolution is set in dots per metre: 100 dots per inch / 0.0254 is about 3937. At that density
  // 850 x 1100 pixels make 8.5 x 11 inches. The page starts white so that Drawn can tell printing
  // from an untouched page.
  explicit PictureSelection(bool cancel) : cancel_(cancel) {
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
  }
  // Cancelling is reported as a null device, and the call is counted either way. The returned page
  // stays a member of this object, so it must not be deleted by the caller and is valid only as
  // long as the object is.
  QPaintDevice* Select(QWidget*) override {
    ++calls;
    return cancel_ ? nullptr : &page;
  }
  // One pixel that is not pure white is enough, and the search stops there. An untouched page is
  // scanned completely.
  bool Drawn() const {
    for (int y = 0; y < page.height(); ++y) {
      for (int x = 0; x < page.width(); ++x) {
        if (page.pixel(x, y) != qRgb(255, 255, 255)) return true;
      }
    }
    return false;
  }
  QImage page{850, 1100, QImage::Format_RGB32};
  int calls = 0;

 private:
  bool cancel_;
};

TEST_F(MainFormTest, PrintButtonAndMenuPrintTheCheck) {
  for (bool cancel : {false, true}) {
    auto selection = std::make_unique<PictureSelection>(cancel);
    // The pointer is taken before the move, which leaves the unique_ptr empty. It is used only
    // while the window that was given the selection is still alive.
    PictureSelection* printer = selection.get();
    dialogs_.ClearShown();
    auto form = StartForm({.printerSelection = std::move(selection)});
    TypeInto(*form, form->PayeeNameEdit(), QStringLiteral("Acme Supplies"));
    TypeInto(*form, form->AmountNumbers(), QStringLiteral("12.5"));
    TypeInto(*form, form->ABANumber(), QStringLiteral("021000021"));
    QTest::mouseClick(form->PrintBtn(), Qt::LeftButton);
    EXPECT_EQ(printer->calls, 1);
    // Checked after the first print only. The page is not made white again, so for the menu
    // command the number of calls is the evidence.
    EXPECT_EQ(printer->Drawn(), !cancel);
    form->PrintCheck1()->trigger();
    EXPECT_EQ(printer->calls, 2);
    // Without a MICR font installed the program says once that it draws the line itself.
    const std::vector<ShownBox> notice = {{BoxKind::kInformation, kMicrOutlineNotice}};
    // Both rounds expect the same boxes, so the notice appears even when the print dialog is
    // cancelled. Each round has a new window and a cleared list, so "once" means once for the two
    // print commands of one window.
    EXPECT_EQ(dialogs_.Shown(), InstalledMicrFamily().isEmpty() ? notice : std::vector<ShownBox>{});
  }
}

}  // namespace
}  // namespace payquill
