// Two copies of the program on one checks table: this process is a copy with its windows
// (the browser's grid, the notes window) and the helper process another copy that saves a
// change to the same check while this one is editing it.
#include "app/write_conflict.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/notes_form.h"
#include "app/view_data_form.h"
#include "controls/ks_grid.h"
#include "controls/ks_memo.h"
#include "engine/helper_process.h"
#include "main_form_fixture.h"
#include "table/data_link.h"
#include "table/data_set.h"
#include "table/ks_dbf.h"

namespace payquill {
namespace {

using testing::HelperProcess;

class WriteConflictTest : public MainFormTest {
 protected:
  // A check of Ann for Acme, number 1001, saved from the entry window; the other copy has
  // the table open.
  void SetUp() override {
    MainFormTest::SetUp();
    form_ = StartForm();
    TypeInto(*form_, form_->FirstEdit(), QStringLiteral("Ann"));
    TypeInto(*form_, form_->PayeeNameEdit(), QStringLiteral("Acme"));
    TypeInto(*form_, form_->CheckNumber(), QStringLiteral("1001"));
    Click(form_->SaveCheck());
    ASSERT_EQ(other.Ask("use " + DirFile("checks.DBF").toStdString()), "ok 1 0");
  }
  void TearDown() override {
    form_.reset();
    MainFormTest::TearDown();
  }

  void Click(QToolButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    if (QApplication::activeWindow() == form_.get()) return;
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  // Runs `act` once the next modal window is up (inside its event loop).
  static void WhenModal(std::function<void()> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
      ASSERT_NE(QApplication::activeModalWidget(), nullptr) << "no modal window";
      act();
    });
  }
  // In the browser: types over the check number of the current row, unposted.
  void TypeCheckNumber(const QString& text) { TypeOverGridCell(*form_, 1, text); }
  std::string Stored(const char* field) {
    std::string s = other.Ask(std::string("read 1 ") + field);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  std::unique_ptr<TMainForm> form_;
  HelperProcess other;
};

// The lost update: a check number typed in the browser here, notes saved by the other copy,
// OK here. Both are stored, and nothing needs saying.
TEST_F(WriteConflictTest, BrowserEditKeepsNotesTheOtherCopySavedMeanwhile) {
  WhenModal([this] {
    TypeCheckNumber(QStringLiteral("2002"));
    ASSERT_EQ(other.Ask("notes 1 Called the bank."), "ok 1");
    QTest::mouseClick(form_->ViewDataForm()->OkButton(), Qt::LeftButton);
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(Stored("checknum"), "ok 2002");
  EXPECT_EQ(Stored("notes"), "ok Called the bank.");
  EXPECT_EQ(Stored("payee"), "ok Acme");
  EXPECT_TRUE(dialogs_.Shown().empty());
}

// Both copies changed the check number: the stored number stays, the user is told which
// field kept the other program's value, and the browser shows the check as stored.
TEST_F(WriteConflictTest, BrowserEditOfAFieldChangedThereTooKeepsTheStoredValueAndSaysSo) {
  QString shownNumber;
  WhenModal([this, &shownNumber] {
    TypeCheckNumber(QStringLiteral("2002"));
    ASSERT_EQ(other.Ask("set 1 checknum 3003"), "ok 1");
    // Moving on posts the edit, as Enter on another row would.
    ASSERT_TRUE(form_->Checks().DataSet()->Post());
    TKsGrid& grid = *form_->ViewDataForm()->KsGrid1();
    shownNumber = grid.View()->model()->index(0, 1).data().toString().trimmed();
    QTest::mouseClick(form_->ViewDataForm()->CancelButton(), Qt::LeftButton);
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(Stored("checknum"), "ok 3003");
  EXPECT_EQ(shownNumber, "3003");
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].kind, BoxKind::kWarning);
  EXPECT_EQ(dialogs_.Shown()[0].text, WriteConflictText({"checknum"}).toStdString());
  EXPECT_EQ(dialogs_.Shown()[0].text.rfind(
                "This check was changed by another program while you were editing it. The other "
                "program's value was kept: Check #. What you typed there was not saved",
                0),
            0u);
}

// Notes typed here while the other copy saved notes of its own: theirs stay, and the user is
// told that the notes typed here were not saved.
TEST_F(WriteConflictTest, NotesSavedByTheOtherCopyMeanwhileAreKeptAndTheUserIsTold) {
  WhenModal([this] {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "mine");
    ASSERT_EQ(other.Ask("notes 1 theirs"), "ok 1");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(Stored("notes"), "ok theirs");
  EXPECT_EQ(
      dialogs_.Shown(),
      (std::vector<ShownBox>{{BoxKind::kWarning, WriteConflictText({"notes"}).toStdString()}}));
  EXPECT_EQ(form_->statusBar()->currentMessage(),
            "Notes of check 1001 (record 1) not saved: another program saved notes for it "
            "meanwhile.");
  // Without anything saved elsewhere, the notes typed here are saved.
  WhenModal([this] {
    form_->NotesForm()->Notes1()->selectAll();
    QTest::keyClicks(form_->NotesForm()->Notes1(), "mine");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(Stored("notes"), "ok mine");
  EXPECT_EQ(dialogs_.Shown().size(), 1u);
}

// The other copy deleted the check while its number was typed here: the check stays marked
// for deletion and holds the number typed here, and the user is told that it was deleted.
TEST_F(WriteConflictTest, BrowserEditOfACheckTheOtherCopyDeletedSaysItIsDeleted) {
  WhenModal([this] {
    TypeCheckNumber(QStringLiteral("2002"));
    ASSERT_EQ(other.Ask("delete 1"), "ok 1");
    ASSERT_TRUE(form_->Checks().DataSet()->Post());
    QTest::mouseClick(form_->ViewDataForm()->CancelButton(), Qt::LeftButton);
  });
  Click(form_->ViewChecks());
  EXPECT_EQ(other.Ask("deleted 1"), "ok 1");
  EXPECT_EQ(Stored("checknum"), "ok 2002");
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kWarning, WriteConflictText({"*"}).toStdString()}}));
  EXPECT_EQ(form_->statusBar()->currentMessage(),
            "Check saved, but another program had deleted it.");
}

// Notes saved for a check the other copy deleted meanwhile: saved with it, and said so.
TEST_F(WriteConflictTest, NotesOfACheckTheOtherCopyDeletedAreSavedWithItAndTheUserIsTold) {
  WhenModal([this] {
    QTest::keyClicks(form_->NotesForm()->Notes1(), "mine");
    ASSERT_EQ(other.Ask("delete 1"), "ok 1");
    QTest::mouseClick(form_->NotesForm()->SaveBtn(), Qt::LeftButton);
  });
  Click(form_->CheckNotes());
  EXPECT_EQ(Stored("notes"), "ok mine");
  EXPECT_EQ(other.Ask("deleted 1"), "ok 1");
  EXPECT_EQ(dialogs_.Shown(),
            (std::vector<ShownBox>{{BoxKind::kWarning, WriteConflictText({"*"}).toStdString()}}));
  EXPECT_EQ(form_->statusBar()->currentMessage(),
            "Notes of check 1001 (record 1) saved, but another program had deleted the check.");
}

TEST(WriteConflictTextTest, NamesTheFieldsAsTheUserKnowsThem) {
  EXPECT_EQ(WriteConflictText({"payee", "notes"}).toStdString(),
            "This check was changed by another program while you were editing it. The other "
            "program's values were kept: Payee, Notes. What you typed there was not saved; your "
            "other changes were saved. The check is shown as it is stored now.");
  EXPECT_EQ(WriteConflictText({"*"}).toStdString(),
            "This check was deleted by another program while you were editing it. It stays "
            "marked for deletion, with your changes, until Pack removes it.");
  EXPECT_EQ(WriteConflictText({"*", "amtnumbers"}).toStdString(),
            "This check was deleted by another program while you were editing it. It stays "
            "marked for deletion, with your changes, until Pack removes it. The other "
            "program's value was also kept: Amount; what you typed there was not saved.");
}

}  // namespace
}  // namespace payquill
