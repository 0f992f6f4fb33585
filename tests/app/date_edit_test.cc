/*
 * Drives a date field through focus changes, key presses and clicks, then checks the day number,
 * calendar date, shown text and modified flag that result. The fixture puts the field and a plain
 * second field in one window and sets 12/31/2026 before each test. Typed text is judged when the
 * focus moves to the second field, so the text tests share one helper that types and leaves.
 * Setting a date from code clears the modified flag, which gives each table row a known start.
 */
#include "app/date_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace payquill {
namespace {

// A date field in a window of its own, with a second field to move the focus to.
class DateEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 80);
    date_ = new TDateEdit(&window_, QStringLiteral("MM/dd/yyyy"));
    date_->setGeometry(10, 10, 121, 21);
    other_ = new QLineEdit(&window_);
    other_->setGeometry(10, 40, 100, 21);
    window_.show();
    QApplication::setActiveWindow(&window_);
    // Keyboard focus only works in an active window, so a failed activation ends the test here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    date_->SetDate(DateValueOf(QDate(2026, 12, 31)));
    date_->setFocus();
  }

  // Replaces the field's text by `keys` as typed, then leaves the field.
  void TypeAndLeave(const QString& keys) {
    // The previous call left the focus in the other field, so it has to come back before typing.
    date_->setFocus();
    date_->Editor()->selectAll();
    if (keys.isEmpty()) {
      // Clicking no keys would leave the selected text in place, so an empty string needs Delete
      // to clear it.
      QTest::keyClick(date_->Editor(), Qt::Key_Delete);
    } else {
      QTest::keyClicks(date_->Editor(), keys);
    }
    other_->setFocus();
  }

  // Owns both fields as their Qt parent, so the two pointers below are not deleted by the fixture.
  QWidget window_;
  TDateEdit* date_ = nullptr;
  QLineEdit* other_ = nullptr;
};

// The whole part counts days and the fraction is the time of day: 18:00 is 18/24 = 0.75. Zero also
// stands for no date, so 1899-12-30 does not survive a round trip.
TEST(DateValueTest, DaysCountFromTheEndOf1899) {
  EXPECT_EQ(DateValueOf(QDate(1899, 12, 30)), 0.0);
  EXPECT_EQ(DateValueOf(QDate(1900, 1, 1)), 2.0);
  EXPECT_EQ(DateValueOf(QDate(2026, 12, 15)), 46371.0);
  EXPECT_EQ(DateValueOf(QDate()), 0.0);
  EXPECT_EQ(DateValueOf(QDateTime(QDate(2000, 1, 1), QTime(18, 0))), 36526.75);
  EXPECT_EQ(DateOfValue(36526.75), QDate(2000, 1, 1));
  EXPECT_FALSE(DateOfValue(0).isValid());
}

TEST_F(DateEditTest, TypedTextsAreTakenWhenLeavingTheField) {
  struct Case {
    const char* typed;
    QDate date;  // null: no date
    const char* shown;
  };
  const QDate today = QDate::currentDate();
  // Years of two digits fall into either century: 26 becomes 2026, 45 becomes 1945. A lone
  // separator means today, and empty text clears the date.
  const Case cases[] = {
      {"02/29/2024", QDate(2024, 2, 29), "02/29/2024"},
      {"3/7/2025", QDate(2025, 3, 7), "03/07/2025"},
      {"03/07/26", QDate(2026, 3, 7), "03/07/2026"},
      {"03/07/45", QDate(1945, 3, 7), "03/07/1945"},
      {"/", today, ""},
      {"", QDate(), ""},
  };
  for (const Case& c : cases) {
    date_->SetDate(DateValueOf(QDate(2026, 12, 31)));
    TypeAndLeave(QString::fromLatin1(c.typed));
    EXPECT_EQ(date_->CalendarDate(), c.date) << c.typed;
    EXPECT_EQ(date_->Date(), DateValueOf(c.date)) << c.typed;
    const QString shown = c.date.isValid() ? c.date.toString("MM/dd/yyyy") : QString();
    EXPECT_EQ(date_->Editor()->text(), shown) << c.typed;
    EXPECT_TRUE(date_->IsModified()) << c.typed;
  }
}

TEST_F(DateEditTest, TextThatIsNoDateIsRefusedAndTheDateKept) {
  // In turn: a day the month lacks, a month above 12, a missing part and no digits.
  for (const char* typed : {"02/30/2025", "13/01/2025", "12/2025", "tomorrow"}) {
    date_->SetDate(DateValueOf(QDate(2026, 12, 31)));
    TypeAndLeave(QString::fromLatin1(typed));
    EXPECT_EQ(date_->CalendarDate(), QDate(2026, 12, 31)) << typed;
    EXPECT_EQ(date_->Editor()->text(), QStringLiteral("12/31/2026")) << typed;
  }
}

TEST_F(DateEditTest, PlusAndMinusStepOneDayAcrossMonthAndYearEnds) {
  struct Case {
    QDate from;
    Qt::Key key;
    QDate to;
  };
  // 2024 is a leap year and 2026 is not. The empty field steps from today, so plus gives tomorrow.
  const Case cases[] = {
      {QDate(2026, 12, 31), Qt::Key_Plus, QDate(2027, 1, 1)},
      {QDate(2027, 1, 1), Qt::Key_Minus, QDate(2026, 12, 31)},
      {QDate(2024, 3, 1), Qt::Key_Minus, QDate(2024, 2, 29)},
      {QDate(2026, 2, 28), Qt::Key_Plus, QDate(2026, 3, 1)},
      {QDate(), Qt::Key_Plus, QDate::currentDate().addDays(1)},
  };
  for (const Case& c : cases) {
    date_->SetDate(DateValueOf(c.from));
    // Created after SetDate, so it counts the key press alone.
    QSignalSpy changed(date_, &TDateEdit::DateChanged);
    QTest::keyClick(date_->Editor(), c.key);
    EXPECT_EQ(date_->CalendarDate(), c.to) << c.from.toString().toStdString();
    EXPECT_EQ(date_->Editor()->text(), c.to.toString("MM/dd/yyyy"));
    EXPECT_TRUE(date_->IsModified());
    EXPECT_EQ(changed.count(), 1);
  }
}

TEST_F(DateEditTest, CalendarOpensWithAltDownOrTheButtonAndPicksADay) {
  date_->SetDate(DateValueOf(QDate(2026, 6, 10)));
  QTest::keyClick(date_->Editor(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(date_->Calendar()->isVisible());
  EXPECT_EQ(date_->Calendar()->selectedDate(), QDate(2026, 6, 10));
  EXPECT_FALSE(date_->IsModified());
  date_->Calendar()->clicked(QDate(2026, 6, 12));  // as a click on the day does
  EXPECT_FALSE(date_->Calendar()->isVisible());
  EXPECT_EQ(date_->CalendarDate(), QDate(2026, 6, 12));
  EXPECT_TRUE(date_->IsModified());

  // With no date to show, the calendar selects today.
  date_->SetDate(0);
  QTest::mouseClick(date_->CalendarButton(), Qt::LeftButton);
  ASSERT_TRUE(date_->Calendar()->isVisible());
  EXPECT_EQ(date_->Calendar()->selectedDate(), QDate::currentDate());
}

TEST_F(DateEditTest, DatesSetByTheProgramAreNoChange) {
  QSignalSpy changed(date_, &TDateEdit::DateChanged);
  // Set first, so that the check below proves SetDate clears the flag.
  date_->SetModified(true);
  date_->SetDate(DateValueOf(QDateTime(QDate(2026, 5, 4), QTime(13, 30))));
  EXPECT_FALSE(date_->IsModified());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(date_->Editor()->text(), QStringLiteral("05/04/2026"));  // the date only
  // 13:30 is 13.5 hours, a fraction of 0.5625; the value keeps it although the text does not.
  EXPECT_DOUBLE_EQ(date_->Date(), DateValueOf(QDate(2026, 5, 4)) + 13.5 / 24);
  date_->SetDate(0);
  EXPECT_EQ(date_->Editor()->text(), QString());
  EXPECT_FALSE(date_->CalendarDate().isValid());
}

}  // namespace
}  // namespace payquill
