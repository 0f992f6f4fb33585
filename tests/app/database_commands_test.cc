// The database commands of the entry window on a real checks table in the test's folder:
// Save, Load, View, View as Table, Notes and Pack, with the browser and the notes window
// driven as a user drives them, a second program holding locks, and python3-dbfread reading
// what was saved.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/date_edit.h"
#include "app/notes_form.h"
#include "app/stored_checks.h"
#include "app/view_data_form.h"
#include "controls/ks_grid.h"
#include "controls/ks_memo.h"
#include "controls/ks_navigator.h"
#include "engine/field_slot.h"
#include "engine/helper_process.h"
#include "main_form_fixture.h"
#include "table/data_link.h"
#include "table/data_set.h"
#include "table/field.h"
#include "table/ks_dbf.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

using testing::HelperProcess;

class DatabaseCommandsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    form_ = StartForm();
  }
  void TearDown() override {
    form_.reset();
    MainFormTest::TearDown();
  }

  std::string TablePath() const { return DirFile("checks.DBF").toStdString(); }
  TKsDbf& Checks() { return form_->Checks(); }
  TKsDataSet& DataSet() { return *Checks().DataSet(); }

  // Types a check into the entry window and presses Save.
  void SaveCheck(const QString& first, const QString& payee) {
    TypeInto(*form_, form_->FirstEdit(), first);
    TypeInto(*form_, form_->PayeeNameEdit(), payee);
    Click(form_->SaveCheck());
  }
  // Clicks a tool button; a modal window it showed has closed when the click returns, and the
  // entry window is made active again as the window system does.
  void Click(QToolButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    Reactivate();
  }
  void Trigger(QAction* action) {
    action->trigger();
    Reactivate();
  }
  void Reactivate() {
    if (QApplication::activeWindow() == form_.get()) return;
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // Runs `act` once the next modal window is up (inside its event loop).
  static void WhenModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr) << "no modal window";
      act(modal);
    });
  }

  // OK in the browser: the current record is loaded.
  static void PressOk(QWidget* modal) {
    auto* browser = qobject_cast<TViewDataForm*>(modal);
    ASSERT_NE(browser, nullptr) << "not the browser";
    QTest::mouseClick(browser->OkButton(), Qt::LeftButton);
  }

  // A grid row's centre in the browser.
  static QPoint RowCenter(TKsGrid& grid, int row) {
    QTableView& view = *grid.View();
    return view.visualRect(view.model()->index(row, 0)).center();
  }

  std::unique_ptr<TMainForm> form_;
};

TEST_F(DatabaseCommandsTest, SaveTwiceWithoutAChangeAddsOneRecord) {
  Click(form_->SaveCheck());  // nothing typed: nothing added
  EXPECT_EQ(Checks().RecCount(), 0);
  SaveCheck("Ann", "Acme");
  EXPECT_EQ(Checks().RecCount(), 1);
  EXPECT_FALSE(form_->AnyFieldChanged());
  Click(form_->SaveCheck());
  EXPECT_EQ(Checks().RecCount(), 1);
  EXPECT_TRUE(dialogs_.Shown().empty());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("count"), "ok 1");
  EXPECT_EQ(other.Ask("read 1 payee"), "ok Acme" + std::string(36, ' '));
  EXPECT_EQ(other.Ask("read 1 pfirstname"), "ok Ann" + std::string(17, ' '));
}

TEST_F(DatabaseCommandsTest, SaveRefusedByTheAppendLockKeepsTheCheckForTheRetry) {
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("alock"), "ok 1");
  SaveCheck("Ann", "Acme");
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kError, "Cannot lock file to add record"}}));
  EXPECT_EQ(other.Ask("count"), "ok 0");
  // Nothing was added, so the check still counts as changed: the retry stores it.
  EXPECT_TRUE(form_->AnyFieldChanged());
  Click(form_->SaveCheck());
  EXPECT_EQ(dialogs_.Shown().size(), 2u);
  EXPECT_EQ(other.Ask("count"), "ok 0");
  ASSERT_EQ(other.Ask("unlock"), "ok 1");
  Click(form_->SaveCheck());
  EXPECT_EQ(dialogs_.Shown().size(), 2u);
  EXPECT_FALSE(form_->AnyFieldChanged());
  EXPECT_EQ(other.Ask("count"), "ok 1");
  EXPECT_EQ(other.Ask("read 1 payee"), "ok Acme" + std::string(36, ' '));
  EXPECT_EQ(other.Ask("read 1 pfirstname"), "ok Ann" + std::string(17, ' '));
  // The refused attempts left the current record alone.
  EXPECT_EQ(TrimRightText(Checks().GetCField("payee")), "Acme");
}

TEST_F(DatabaseCommandsTest, DatesAreWrittenMonthDayYearAndAnEmptiedDateAsABlankDate) {
  form_->TransDate()->SetDate(DateValueOf(QDate(1999, 3, 15)));
  SaveCheck("Ann", "Acme");
  form_->TransDate()->SetDate(0);  // the user emptied the field
  TypeInto(*form_, form_->FirstEdit(), "e");
  Click(form_->SaveCheck());
  form_->TransDate()->SetDate(DateValueOf(QDate(2024, 7, 4)));
  TypeInto(*form_, form_->FirstEdit(), "e");
  Click(form_->SaveCheck());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 chkdate"), "ok 03/15/99");
  EXPECT_EQ(other.Ask("read 2 chkdate"), "ok   /  /  ");  // the blank date
  EXPECT_EQ(other.Ask("read 3 chkdate"), "ok 07/04/24");
  // The years are those of the dates, whatever century they lie in.
  Checks().SetActive(false);
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys\nfrom dbfread import DBF\n"
                               "print(' '.join(str(r['CHKDATE']) for r in DBF(sys.argv[1])))"),
                QString::fromStdString(TablePath())});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            "1999-03-15 None 2024-07-04");
}

TEST_F(DatabaseCommandsTest, DatesAreStoredAndLoadedInTheOrderOfTheSystemsDateFormat) {
  // Day-first and year-first systems: a month-first text would store 3 April as 4 March, or
  // no valid date at all.
  struct Case {
    const char* locale;
    QDate date;
  };
  const Case cases[] = {
      {"de_DE", QDate(2026, 4, 3)},
      {"en_GB", QDate(2024, 7, 4)},
      {"en_CA", QDate(1999, 3, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    form_.reset();
    ShutdownComponentLayer();
    StartTableModules(SystemFormatsOf(QLocale(QString::fromLatin1(c.locale))));
    form_ = StartForm();
    form_->TransDate()->SetDate(DateValueOf(c.date));
    SaveCheck(QString::fromLatin1(c.locale), "Acme");
    form_->TransDate()->SetDate(DateValueOf(QDate(2020, 2, 29)));
    WhenModal(PressOk);
    Click(form_->LoadCheck());
    EXPECT_EQ(form_->FirstEdit()->text().toStdString(), c.locale);
    EXPECT_EQ(form_->TransDate()->CalendarDate(), c.date);
  }
  EXPECT_TRUE(dialogs_.Shown().empty());
  Checks().SetActive(false);
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys\nfrom dbfread import DBF\n"
                               "print(' '.join(str(r['CHKDATE']) for r in DBF(sys.argv[1])))"),
                QString::fromStdString(TablePath())});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            "2026-04-03 2024-07-04 1999-03-15");
}

// One decimal separator for an amount wherever the program shows it: the entry field, the
// browser and the printed figures follow the locale; the stored number always has ".".
TEST_F(DatabaseCommandsTest, AnAmountShowsTheLocalesSeparatorEverywhereAndIsStoredWithAPoint) {
  struct Case {
    const char* locale;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{"de_DE", "1.234,5", "1234,50"}, {"en_US", "1,234.5", "1234.50"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    form_.reset();
    ShutdownComponentLayer();
    StartTableModules(SystemFormatsOf(QLocale(QString::fromLatin1(c.locale))));
    form_ = StartForm();
    TypeInto(*form_, form_->AmountNumbers(), QString::fromLatin1(c.typed));
    EXPECT_EQ(form_->AmountNumbers()->Value(), 1234.5);
    SaveCheck(QString::fromLatin1(c.locale), "Acme");
    EXPECT_EQ(form_->AmountNumbers()->text(), c.shown);  // left, the field shows two decimals
    EXPECT_EQ(form_->CheckOnScreen().amountText, c.shown);
    form_->AmountNumbers()->SetValue(0);
    WhenModal([&c](QWidget* modal) {
      auto* browser = static_cast<TViewDataForm*>(modal);
      TKsGrid& grid = *browser->KsGrid1();
      EXPECT_EQ(grid.CellText(grid.Link().ActiveRecord(), 2), c.shown);
      QTest::mouseClick(browser->OkButton(), Qt::LeftButton);
    });
    Click(form_->LoadCheck());
    EXPECT_EQ(form_->AmountNumbers()->text(), c.shown);
    EXPECT_EQ(StoredCheck(Checks(), WordsLanguage::kEnglish).amountText, c.shown);
    const DepositList deposits =
        ReadDeposits(Checks(), QDate(2000, 1, 1), QDate(2100, 1, 1), QStringLiteral("MM/dd/yyyy"));
    ASSERT_FALSE(deposits.entries.empty());
    EXPECT_EQ(CentsText(deposits.entries.back().cents, deposits.decimalSeparator), c.shown);
  }
  EXPECT_TRUE(dialogs_.Shown().empty());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 amtnumbers"), "ok 1234.5");
  EXPECT_EQ(other.Ask("read 2 amtnumbers"), "ok 1234.5");
  Checks().SetActive(false);
  QProcess python;
  python.start(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import sys\nfrom dbfread import DBF\n"
                      "print(' '.join('%.2f' % r['AMTNUMBERS'] for r in DBF(sys.argv[1])))"),
       QString::fromStdString(TablePath())});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "1234.50 1234.50");
}

TEST_F(DatabaseCommandsTest, DoubleClickInTheBrowserLoadsThatRow) {
  SaveCheck("Ann", "Acme");
  form_->ClearEntryFields();
  SaveCheck("Bob", "Best");
  form_->ClearEntryFields();
  WhenModal([this](QWidget* modal) {
    EXPECT_EQ(modal, form_->ViewDataForm());
    EXPECT_EQ(modal->windowTitle(), "Load Check From Database");
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    EXPECT_EQ(grid.RowCount(), 2);
    QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, {}, RowCenter(grid, 0));
  });
  Click(form_->LoadCheck());
  EXPECT_FALSE(form_->ViewDataForm()->isVisible());
  EXPECT_EQ(form_->FirstEdit()->text(), "Ann");
  EXPECT_EQ(form_->PayeeNameEdit()->text(), "Acme");
  EXPECT_FALSE(form_->AnyFieldChanged());
}

// The words field keeps 40 characters; a loaded check must still carry its whole amount.
// Load shows the words of the stored amount: whole where the table cut them, and in place of
// stored words that say another amount (typed over, or left from before the amount was
// changed in the browser), so a loaded check prints words that match its figures.
TEST_F(DatabaseCommandsTest, LoadRefillsTheWordsFromTheStoredAmount) {
  TypeInto(*form_, form_->AmountNumbers(), "1234.5");
  ASSERT_EQ(form_->AmountEnglish()->text(), "One Thousand Two Hundred Thirty-Four and 50/100");
  SaveCheck("Ann", "Acme");
  form_->ClearEntryFields();
  TypeInto(*form_, form_->AmountNumbers(), "7");
  form_->AmountEnglish()->setText("Seven dollars even");
  SaveCheck("Bob", "Best");
  EXPECT_EQ(TrimRightText(Checks().GetCField("amtenglish")), "Seven dollars even");
  form_->ClearEntryFields();
  struct Case {
    int row;
    const char* first;
    const char* words;
  } const cases[] = {{0, "Ann", "One Thousand Two Hundred Thirty-Four and 50/100"},
                     {1, "Bob", "Seven and NO/100"}};
  for (const Case& c : cases) {
    WhenModal([this, &c](QWidget*) {
      TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
      QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, {}, RowCenter(grid, c.row));
    });
    Click(form_->LoadCheck());
    EXPECT_EQ(form_->FirstEdit()->text(), c.first);
    EXPECT_EQ(form_->AmountEnglish()->text(), c.words);
  }

  // Ann's amount changed in the browser's grid: the stored words still say 1234.50.
  WhenModal([this](QWidget*) {
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    QTableView& view = *grid.View();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.model()->index(0, 2)).center());
    QTest::keyClicks(&view, "2");
    QLineEdit* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "250");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, RowCenter(grid, 0));
  });
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->FirstEdit()->text(), "Ann");
  EXPECT_EQ(form_->AmountNumbers()->Value(), 250);
  EXPECT_EQ(TrimRightText(Checks().GetCField("amtenglish")),
            "One Thousand Two Hundred Thirty-Four and");
  EXPECT_EQ(form_->AmountEnglish()->text(), "Two Hundred Fifty and NO/100");
}

TEST_F(DatabaseCommandsTest, LoadWithOkTakesTheCurrentRecordAndCancelOrTheCloseBoxNothing) {
  SaveCheck("Ann", "Acme");
  form_->ClearEntryFields();
  SaveCheck("Bob", "Best");
  form_->ClearEntryFields();
  TypeInto(*form_, form_->FirstEdit(), "Typed");
  // The close box, Cancel and Escape leave what is on the screen alone.
  const std::function<void(QWidget*)> closers[] = {
      [](QWidget* modal) { modal->close(); },
      [this](QWidget*) {
        QTest::mouseClick(qobject_cast<QPushButton*>(form_->ViewDataForm()->CancelButton()),
                          Qt::LeftButton);
      },
      [this](QWidget*) {
        // Escape where the user is, in the grid: with no edit to cancel it closes the window.
        QTest::keyClick(form_->ViewDataForm()->KsGrid1()->View(), Qt::Key_Escape);
      },
  };
  for (const auto& close : closers) {
    WhenModal([this, &close](QWidget* modal) {
      QTest::mouseClick(form_->ViewDataForm()->KsNavigator1()->Button(TKsNavigateBtn::nbFirst),
                        Qt::LeftButton);
      close(modal);
    });
    Click(form_->LoadCheck());
    EXPECT_FALSE(form_->ViewDataForm()->isVisible());
    EXPECT_EQ(form_->FirstEdit()->text(), "Typed");
    EXPECT_TRUE(form_->AnyFieldChanged());
    EXPECT_EQ(form_->StatusText(), "No check loaded: the entry fields are as they were.");
  }
  WhenModal([this](QWidget* modal) {
    QTest::mouseClick(form_->ViewDataForm()->KsNavigator1()->Button(TKsNavigateBtn::nbFirst),
                      Qt::LeftButton);
    PressOk(modal);
  });
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->FirstEdit()->text(), "Ann");
  EXPECT_FALSE(form_->AnyFieldChanged());
  // View as Table right after a Load has its own caption.
  WhenModal([](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), "View Check Database");
    modal->close();
  });
  Trigger(form_->Viewastable());
  EXPECT_EQ(form_->FirstEdit()->text(), "Ann");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(DatabaseCommandsTest, LoadOfARecordWithoutADateEmptiesTheDateField) {
  Checks().SetCField("payee", "Nodate");
  Checks().SetDField("chkdate", "  /  /  ");
  ASSERT_TRUE(Checks().ALock());
  Checks().Append();
  Checks().UnLock();
  form_->TransDate()->SetDate(DateValueOf(QDate(2020, 2, 29)));
  WhenModal(PressOk);
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->PayeeNameEdit()->text(), "Nodate");
  EXPECT_EQ(form_->TransDate()->Date(), 0);
  EXPECT_EQ(form_->TransDate()->Editor()->text(), "");
  // A dated record sets the field.
  form_->TransDate()->SetDate(DateValueOf(QDate(1999, 3, 15)));
  SaveCheck("Ann", "Acme");
  form_->TransDate()->SetDate(DateValueOf(QDate(2020, 2, 29)));
  WhenModal(PressOk);
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->TransDate()->CalendarDate(), QDate(1999, 3, 15));
}

TEST_F(DatabaseCommandsTest, AnEmptiedDateIsSavedBlankAndLoadsBackEmpty) {
  // The user empties the date field and leaves it.
  TypeInto(*form_, form_->TransDate(), "");
  form_->TransDate()->Editor()->selectAll();
  QTest::keyClick(form_->TransDate()->Editor(), Qt::Key_Backspace);
  QTest::keyClick(form_->TransDate()->Editor(), Qt::Key_Tab);
  ASSERT_EQ(form_->TransDate()->Date(), 0);
  SaveCheck("Ann", "Acme");
  EXPECT_EQ(dialogs_.Shown(), std::vector<ShownBox>());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 chkdate"), "ok   /  /  ");  // the blank date
  form_->TransDate()->SetDate(DateValueOf(QDate(2020, 2, 29)));
  WhenModal(PressOk);
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->FirstEdit()->text(), "Ann");
  EXPECT_EQ(form_->TransDate()->Date(), 0);
  EXPECT_EQ(form_->TransDate()->Editor()->text(), "");
}

TEST_F(DatabaseCommandsTest, LoadOnAnEmptyTableSaysSoAndKeepsWhatWasTyped) {
  TypeInto(*form_, form_->FirstEdit(), "Ann");
  form_->TransDate()->SetDate(DateValueOf(QDate(2024, 7, 4)));
  bool browserShown = false;
  QTimer::singleShot(0, [&browserShown] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      browserShown = true;
      modal->close();
    }
  });
  Click(form_->LoadCheck());
  EXPECT_FALSE(browserShown);
  EXPECT_EQ(dialogs_.Shown(), (std::vector<ShownBox>{{BoxKind::kInformation, kNothingToLoad}}));
  EXPECT_EQ(form_->FirstEdit()->text(), "Ann");
  EXPECT_EQ(form_->TransDate()->CalendarDate(), QDate(2024, 7, 4));
  // What was typed still counts as a change, and Save stores it.
  EXPECT_TRUE(form_->AnyFieldChanged());
  Click(form_->SaveCheck());
  EXPECT_EQ(Checks().RecCount(), 1);
}

TEST_F(DatabaseCommandsTest, ATypedCheckStartsWithoutNotesAndACopyOfALoadedOneGetsItsOwnMemo) {
  SaveCheck("Ann", "Acme");
  WhenModal([this](QWidget*) {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "Ann's notes");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  // A new start: the table's first record, Ann's, is current.
  form_.reset();
  form_ = StartForm();
  SaveCheck("Bob", "Best");
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("count"), "ok 2");
  EXPECT_EQ(other.Ask("read 2 notes"), "ok ");
  // Ann's check loaded and saved again: the copy has her notes, in a block of its own.
  WhenModal([this](QWidget*) {
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, {}, RowCenter(grid, 0));
  });
  Click(form_->LoadCheck());
  ASSERT_EQ(form_->FirstEdit()->text(), "Ann");
  TypeInto(*form_, form_->CheckNumber(), "1002");
  Click(form_->SaveCheck());
  ASSERT_EQ(other.Ask("count"), "ok 3");
  EXPECT_EQ(other.Ask("read 3 notes"), "ok Ann's notes");
  // Notes written for the loaded check after the Load go with a copy saved later.
  WhenModal([this](QWidget* modal) {
    QTest::mouseClick(form_->ViewDataForm()->KsNavigator1()->Button(TKsNavigateBtn::nbFirst),
                      Qt::LeftButton);
    PressOk(modal);
  });
  Click(form_->LoadCheck());
  WhenModal([this](QWidget*) {
    TKsMemo& memo = *form_->NotesForm()->Notes1();
    memo.selectAll();
    QTest::keyClicks(&memo, "called back");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  ASSERT_EQ(other.Ask("read 1 notes"), "ok called back");
  TypeInto(*form_, form_->CheckNumber(), "3");
  Click(form_->SaveCheck());
  ASSERT_EQ(other.Ask("count"), "ok 4");
  EXPECT_EQ(other.Ask("read 4 notes"), "ok called back");
  const auto notesBlock = [this](std::int32_t record) {
    EXPECT_EQ(Checks().SetToBookmark(record), 0);
    return GetIntSlot(Checks().FieldAddress(Checks().CheckField("test", "notes", 'M')));
  };
  EXPECT_NE(notesBlock(1), 0);
  EXPECT_NE(notesBlock(3), 0);
  EXPECT_NE(notesBlock(1), notesBlock(3));
  // Clear, then a typed check: no notes again.
  Click(form_->ClearCheck());
  SaveCheck("Cy", "Cole");
  EXPECT_EQ(other.Ask("read 5 notes"), "ok ");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(DatabaseCommandsTest, ACheckSavedAfterADeletedRecordIsStoredLive) {
  SaveCheck("Ann", "Acme");
  // The record just saved is deleted in the browser; the next check typed is a new one.
  ASSERT_TRUE(DataSet().Delete());
  form_->ClearEntryFields();
  SaveCheck("Bob", "Best");
  // A deleted record loaded and saved again as a copy.
  WhenModal([this](QWidget*) {
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, {}, RowCenter(grid, 0));
  });
  Click(form_->LoadCheck());
  ASSERT_EQ(form_->FirstEdit()->text(), "Ann");
  ASSERT_TRUE(Checks().Deleted());
  TypeInto(*form_, form_->CheckNumber(), "1002");
  Click(form_->SaveCheck());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("count"), "ok 3");
  EXPECT_EQ(other.Ask("deleted 1"), "ok 1");
  EXPECT_EQ(other.Ask("deleted 2"), "ok 0");
  EXPECT_EQ(other.Ask("deleted 3"), "ok 0");
  other.Wait();  // the other program closes the table: Pack needs it alone
  // Pack removes the deleted record only.
  dialogs_.AnswerConfirm(true);
  Trigger(form_->Pack());
  EXPECT_EQ(dialogs_.Shown().back(), (ShownBox{BoxKind::kInformation, "Records Removed"}));
  ASSERT_EQ(Checks().RecCount(), 2);
  std::int32_t first = 1;
  ASSERT_EQ(Checks().SetToBookmark(first), 0);
  EXPECT_EQ(TrimRightText(Checks().GetCField("pfirstname")), "Bob");
  std::int32_t second = 2;
  ASSERT_EQ(Checks().SetToBookmark(second), 0);
  EXPECT_EQ(TrimRightText(Checks().GetCField("pfirstname")), "Ann");
  EXPECT_EQ(TrimRightText(Checks().GetCField("checknum")), "1002");
}

TEST_F(DatabaseCommandsTest, UnderTheCLocaleDatesLoadBackAndTheBrowserTakesTheDateItShows) {
  // The C locale's short date format names the month ("d MMM yyyy"); start again with what the
  // program takes from it.
  form_.reset();
  ShutdownComponentLayer();
  StartTableModules(SystemFormatsOf(QLocale::c()));
  form_ = StartForm();
  form_->TransDate()->SetDate(DateValueOf(QDate(1999, 3, 15)));
  SaveCheck("Ann", "Acme");
  form_->TransDate()->SetDate(DateValueOf(QDate(2020, 2, 29)));
  WhenModal(PressOk);
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->TransDate()->CalendarDate(), QDate(1999, 3, 15));
  // A date typed into the browser the way it shows dates is taken.
  TKsField& date = *DataSet().FieldByName("chkdate");
  EXPECT_EQ(date.GetAsText(), "03/15/1999");
  DataSet().Edit();
  date.SetAsText("07/04/2024");
  EXPECT_TRUE(DataSet().Post());
  EXPECT_TRUE(dialogs_.Shown().empty());  // no "Invalid Date" warning
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 chkdate"), "ok 07/04/24");
}

TEST_F(DatabaseCommandsTest, AnEditLeftPendingInTheBrowserIsPostedWhenItCloses) {
  SaveCheck("Ann", "Acme");
  // Types over the payee cell of the current row, unposted until the record is left.
  const auto editPayee = [this](const QString& text) { TypeOverGridCell(*form_, 0, text); };
  WhenModal([&](QWidget*) {
    editPayee("Acme Corp");
    QTest::mouseClick(form_->ViewDataForm()->OkButton(), Qt::LeftButton);
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 payee"), "ok Acme Corp" + std::string(31, ' '));
  // The close box as well (Load then loads nothing); the next check saved is a record of its
  // own.
  WhenModal([&](QWidget* modal) {
    editPayee("Best");
    modal->close();
  });
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->PayeeNameEdit()->text(), "Acme");
  EXPECT_EQ(other.Ask("read 1 payee"), "ok Best" + std::string(36, ' '));
  SaveCheck("Bob", "Cole");
  EXPECT_EQ(other.Ask("count"), "ok 2");
  EXPECT_EQ(other.Ask("read 1 payee"), "ok Best" + std::string(36, ' '));
  // A new row that was never typed into is dropped.
  WhenModal([this](QWidget*) {
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid.View(), Qt::Key_Down);
    EXPECT_EQ(DataSet().State(), TKsDataSetState::tsInsert);
    QTest::mouseClick(form_->ViewDataForm()->OkButton(), Qt::LeftButton);
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(other.Ask("count"), "ok 2");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(DatabaseCommandsTest, BrowserDeleteAsksAndThenOffersRestore) {
  SaveCheck("Ann", "Acme");
  dialogs_.AnswerConfirm(false);  // "Delete Record ?" Cancel
  dialogs_.AnswerConfirm(true);   // "Delete Record ?" OK
  dialogs_.AnswerConfirm(false);  // "Restore Record ?" Cancel
  WhenModal([this](QWidget* modal) {
    QToolButton* del = form_->ViewDataForm()->KsNavigator1()->Button(TKsNavigateBtn::nbDelete);
    EXPECT_EQ(del->toolTip(), "Delete/Restore record");
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_FALSE(DataSet().IsDeleted());
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_TRUE(DataSet().IsDeleted());
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_TRUE(DataSet().IsDeleted());
    modal->close();
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(dialogs_.Shown(), (std::vector<ShownBox>{{BoxKind::kOkCancel, "Delete Record ?"},
                                                     {BoxKind::kOkCancel, "Delete Record ?"},
                                                     {BoxKind::kOkCancel, "Restore Record ?"}}));
  EXPECT_TRUE(Checks().Deleted());
}

TEST_F(DatabaseCommandsTest, PackAnsweredNoRemovesNothing) {
  SaveCheck("Ann", "Acme");
  ASSERT_TRUE(DataSet().Delete());
  dialogs_.AnswerConfirm(false);
  Trigger(form_->Pack());
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kConfirm, "Remove Records marked for Deletion?"}}));
  EXPECT_EQ(Checks().RecCount(), 1);
  dialogs_.AnswerConfirm(true);
  Trigger(form_->Pack());
  EXPECT_EQ(dialogs_.Shown().back(), (ShownBox{BoxKind::kInformation, "Records Removed"}));
  EXPECT_EQ(Checks().RecCount(), 0);
}

TEST_F(DatabaseCommandsTest, PackOfAnEmptyTableBlamesNoOne) {
  dialogs_.AnswerConfirm(true);
  Trigger(form_->Pack());
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kConfirm, "Remove Records marked for Deletion?"},
                                   {BoxKind::kInformation, "Records Removed"}}));
  EXPECT_EQ(Checks().RecCount(), 0);
}

TEST_F(DatabaseCommandsTest, PackWhileAnotherProgramHasTheTableOpenRemovesNothing) {
  SaveCheck("Ann", "Acme");
  ASSERT_TRUE(DataSet().Delete());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  dialogs_.AnswerConfirm(true);
  Trigger(form_->Pack());
  EXPECT_EQ(
      dialogs_.Shown().back(),
      (ShownBox{BoxKind::kInformation, "Cannot Remove Records, Exclusive File Access Required"}));
  EXPECT_EQ(other.Ask("count"), "ok 1");
}

TEST_F(DatabaseCommandsTest, NotesWithoutAStoredCheckSayWhyInsteadOfHalting) {
  // A first start: the table is empty, so there is no record the notes could be written to.
  // Should the window come up anyway, the user types and saves as they would.
  bool shown = false;
  QTimer::singleShot(0, [this, &shown] {
    if (QApplication::activeModalWidget() != form_->NotesForm()) return;
    shown = true;
    QTest::keyClicks(form_->NotesForm()->Notes1(), "lost");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_FALSE(shown);
  EXPECT_EQ(dialogs_.Shown(), (std::vector<ShownBox>{{BoxKind::kInformation, kNoCheckForNotes}}));
  EXPECT_EQ(Checks().RecCount(), 0);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  // Once a check is stored its notes can be written.
  SaveCheck("Ann", "Acme");
  WhenModal([this](QWidget*) {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "kept");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 notes"), "ok kept");
  EXPECT_EQ(dialogs_.Shown().size(), 1u);
}

TEST_F(DatabaseCommandsTest, NotesShowTheTrimmedPayorAndAreSavedOnlyWithSave) {
  Checks().SetCField("pfirstname", "  Ann   ");
  Checks().SetCField("plastname", "Lee");
  Checks().SetCField("checknum", "1001");
  ASSERT_TRUE(Checks().ALock());
  Checks().Append();
  Checks().UnLock();
  // An empty memo; typing and Cancel store nothing.
  WhenModal([this](QWidget* modal) {
    TNotesForm& notes = *form_->NotesForm();
    EXPECT_EQ(modal, &notes);
    EXPECT_EQ(notes.windowTitle(), "Check Notes");
    EXPECT_EQ(notes.PayeeLbl()->text(), "Payor: Ann Lee" + QString(27, QLatin1Char(' ')));
    EXPECT_EQ(notes.ChecknumLbl()->text(), "Check #: 1001     ");
    EXPECT_EQ(notes.Notes1()->toPlainText(), "");
    QTest::keyClicks(notes.Notes1(), "not kept");
    QTest::mouseClick(notes.CancelBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  EXPECT_EQ(other.Ask("read 1 notes"), "ok ");
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  // Save stores them.
  WhenModal([this](QWidget*) {
    TNotesForm& notes = *form_->NotesForm();
    EXPECT_EQ(notes.Notes1()->toPlainText(), "");
    QTest::keyClicks(notes.Notes1(), "called back");
    QTest::mouseClick(notes.SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(other.Ask("read 1 notes"), "ok called back");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(DatabaseCommandsTest, NotesWithTheRecordLockedElsewhereAreNotWritten) {
  SaveCheck("Ann", "Acme");
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("rlock 1"), "ok 1");
  WhenModal([this](QWidget*) {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "locked out");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(
      dialogs_.Shown(),
      (std::vector<ShownBox>{{BoxKind::kError, "Cannot lock record, may be in use elsewhere..."}}));
  EXPECT_EQ(other.Ask("read 1 notes"), "ok ");
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
}

TEST_F(DatabaseCommandsTest, SaveAfterLoadSharesTheNotesUntilEitherIsSavedAgain) {
  SaveCheck("Ann", "Acme");
  WhenModal([this](QWidget*) {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "first notes");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  WhenModal(PressOk);
  Click(form_->LoadCheck());
  TypeInto(*form_, form_->LastEdit(), "Lee");
  Click(form_->SaveCheck());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("count"), "ok 2");
  EXPECT_EQ(other.Ask("read 2 notes"), "ok first notes");
  // New notes for the added check leave the loaded check's notes alone.
  WhenModal([this](QWidget*) {
    TKsMemo& memo = *form_->NotesForm()->Notes1();
    EXPECT_EQ(memo.toPlainText(), "first notes");
    memo.selectAll();
    QTest::keyClicks(&memo, "second notes");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(other.Ask("read 2 notes"), "ok second notes");
  EXPECT_EQ(other.Ask("read 1 notes"), "ok first notes");
}

TEST_F(DatabaseCommandsTest, AnotherDbfReaderSeesWhatWasSaved) {
  TypeInto(*form_, form_->AmountNumbers(), "1234.5");
  form_->TransDate()->SetDate(DateValueOf(QDate(2024, 7, 4)));
  TypeInto(*form_, form_->CityEdit(), QStringLiteral("Z"));
  QTest::sendKeyEvent(QTest::Click, form_->CityEdit(), Qt::Key_unknown, QStringLiteral("\u00fc"),
                      Qt::NoModifier);
  QTest::keyClicks(form_->CityEdit(), "rich");
  SaveCheck("Ann", "Acme");
  WhenModal([this](QWidget*) {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "line one");
    QTest::keyClick(form_->NotesForm()->Notes1(), Qt::Key_Return);
    QTest::keyClicks(form_->NotesForm()->Notes1(), "line two");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  Checks().SetActive(false);  // the header's record count is written at close
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437', ignore_missing_memofile=False):
    print('|'.join([r['PAYEE'], r['PFIRSTNAME'], r['PCITY'], '%.2f' % r['AMTNUMBERS'],
                    str(r['CHKDATE']), r['AMTENGLISH'], (r['NOTES'] or '').replace('\r\n', '/'),
                    ]))
)PY"),
                                                    QString::fromStdString(TablePath())});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
            "Acme|Ann|Z\u00fcrich|1234.50|2024-07-04|"
            // The words field keeps its first 40 characters.
            "One Thousand Two Hundred Thirty-Four and|line one/line two");
}

// The browser between copies: what another program appended shows when the browser opens,
// when the user moves to the end, and while it stays open.
TEST_F(DatabaseCommandsTest, TheBrowserShowsWhatAnotherProgramAppended) {
  SaveCheck("Ann", "Acme");
  WhenModal([this](QWidget* modal) {
    EXPECT_EQ(form_->ViewDataForm()->KsGrid1()->RowCount(), 1);
    modal->close();
  });
  Click(form_->ViewChecks());
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("append payee Bob's"), "ok 2");
  WhenModal([this, &other](QWidget* modal) {
    TViewDataForm& browser = *form_->ViewDataForm();
    TKsGrid& grid = *browser.KsGrid1();
    // Opened: the other program's check is listed.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.CellText(1, 0), "Bob's");
    EXPECT_TRUE(browser.RefreshTimer()->isActive());
    // Open: the timer's refresh takes in a record added now.
    ASSERT_EQ(other.Ask("append payee Cy's"), "ok 3");
    browser.RefreshCount();
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.CellText(2, 0), "Cy's");
    // Moving to the end reaches a record added since.
    ASSERT_EQ(other.Ask("append payee Dee's"), "ok 4");
    QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.CellText(grid.Link().ActiveRecord(), 0), "Dee's");
    EXPECT_EQ(grid.SelectedRecords(), std::vector<std::int32_t>{4});
    modal->close();
  });
  Click(form_->ViewChecks());
  EXPECT_FALSE(form_->ViewDataForm()->RefreshTimer()->isActive());
  EXPECT_EQ(TrimRightText(Checks().GetCField("payee")), "Dee's");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

// A copy started on an empty table sees the first check another program saved.
TEST_F(DatabaseCommandsTest, TheBrowserOfACopyStartedOnAnEmptyTableShowsTheOthersFirstCheck) {
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("append payee Ann's"), "ok 1");
  WhenModal([this, &other](QWidget* modal) {
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.CellText(0, 0), "Ann's");
    EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
    ASSERT_EQ(other.Ask("append payee Bob's"), "ok 2");
    form_->ViewDataForm()->RefreshCount();
    EXPECT_EQ(grid.RowCount(), 2);
    PressOk(modal);
  });
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->PayeeNameEdit()->text(), "Ann's");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(DatabaseCommandsTest, TheStatusBarSaysWhatSaveLoadAndNotesDid) {
  TypeInto(*form_, form_->CheckNumber(), "1001");
  SaveCheck("Ann", "Acme");
  EXPECT_EQ(form_->StatusText(), "Check 1001 saved as record 1.");
  form_->ClearEntryFields();
  SaveCheck("Bob", "Best");
  EXPECT_EQ(form_->StatusText(), "Check saved as record 2.");
  Click(form_->SaveCheck());
  EXPECT_EQ(form_->StatusText(), "Nothing to save: no field was changed since the last save.");
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("alock"), "ok 1");
  SaveCheck("Cy", "Cole");
  EXPECT_EQ(form_->StatusText(),
            "Check not saved: another program is adding a check to the table. Press Save again "
            "in a moment.");
  ASSERT_EQ(other.Ask("unlock"), "ok 1");
  WhenModal([this](QWidget* modal) {
    QTest::mouseClick(form_->ViewDataForm()->KsNavigator1()->Button(TKsNavigateBtn::nbFirst),
                      Qt::LeftButton);
    PressOk(modal);
  });
  Click(form_->LoadCheck());
  EXPECT_EQ(form_->StatusText(), "Check 1001 loaded from record 1.");
  WhenModal([this](QWidget*) {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "called");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(form_->StatusText(), "Notes of check 1001 (record 1) saved.");
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kError, "Cannot lock file to add record"}}));
}

// A write of the browser refused by another program's lock says what was not done and what
// to do, in a sentence instead of the component's tag.
TEST_F(DatabaseCommandsTest, ABrowserWriteRefusedByALockSaysSoInASentence) {
  SaveCheck("Ann", "Acme");
  HelperProcess other;
  ASSERT_EQ(other.Ask("use " + TablePath()), "ok 1 0");
  ASSERT_EQ(other.Ask("rlock 1"), "ok 1");
  dialogs_.AnswerConfirm(true);  // "Delete Record ?"
  WhenModal([this](QWidget*) {
    TViewDataForm& browser = *form_->ViewDataForm();
    QTableView& view = *browser.KsGrid1()->View();
    view.setCurrentIndex(view.model()->index(0, 0));
    QTest::keyClicks(&view, "X");
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Acme Corp");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QTest::mouseClick(browser.KsNavigator1()->Button(TKsNavigateBtn::nbPost), Qt::LeftButton);
    EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
    QTest::mouseClick(browser.KsNavigator1()->Button(TKsNavigateBtn::nbDelete), Qt::LeftButton);
    QTest::mouseClick(browser.OkButton(), Qt::LeftButton);
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(dialogs_.Shown(), (std::vector<ShownBox>{{BoxKind::kError, kLockFailedOnPost},
                                                     {BoxKind::kOkCancel, "Delete Record ?"},
                                                     {BoxKind::kError, kLockFailedOnDelete}}));
  EXPECT_EQ(other.Ask("read 1 payee"), "ok Acme" + std::string(36, ' '));
  EXPECT_EQ(other.Ask("deleted 1"), "ok 0");
  EXPECT_EQ(form_->StatusText(), "This check was not marked for deletion.");
}

}  // namespace
}  // namespace payquill
