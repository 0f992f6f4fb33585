#include "app/amount_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace payquill {
namespace {

class AmountEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(300, 80);
    amount_ = new TAmountEdit(&window_);
    amount_->setGeometry(10, 10, 130, 21);
    other_ = new QLineEdit(&window_);
    other_->setGeometry(10, 40, 100, 21);
    window_.show();
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    other_->setFocus();  // each test enters the amount field from elsewhere
  }

  QWidget window_;
  TAmountEdit* amount_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(AmountEditTest, EnteringSelectsTheAmountSoTypingReplacesIt) {
  amount_->SetValue(12.5);
  QSignalSpy changed(amount_, &TAmountEdit::ValueChanged);
  amount_->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(amount_, QStringLiteral("7,25"));  // "," stands for the point
  EXPECT_EQ(amount_->text(), QStringLiteral("7.25"));
  EXPECT_EQ(amount_->Value(), 7.25);
  EXPECT_EQ(changed.count(), 4);  // one report per change
  EXPECT_TRUE(amount_->isModified());
}

TEST_F(AmountEditTest, LeavingShowsTwoDecimalsAndKeepsTheMark) {
  amount_->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(amount_, QStringLiteral("3."));
  other_->setFocus();
  EXPECT_EQ(amount_->text(), QStringLiteral("3.00"));
  EXPECT_TRUE(amount_->isModified());
  amount_->setFocus(Qt::TabFocusReason);
  QTest::keyClick(amount_, Qt::Key_Delete);  // emptied: the amount is 0
  EXPECT_EQ(amount_->Value(), 0.0);
  other_->setFocus();
  EXPECT_EQ(amount_->text(), QStringLiteral("0.00"));
}

TEST_F(AmountEditTest, ValuesSetByTheProgramAreNoChange) {
  QSignalSpy changed(amount_, &TAmountEdit::ValueChanged);
  amount_->setModified(true);
  struct Case {
    double value;
    const char* shown;
  };
  for (const Case& c : {Case{1234.5, "1234.50"}, Case{0, "0.00"}, Case{-4, "0.00"},
                        Case{12345678.9, "9999999.99"}, Case{0.125, "0.13"}}) {
    amount_->SetValue(c.value);
    EXPECT_EQ(amount_->text(), QString::fromLatin1(c.shown)) << c.value;
    EXPECT_FALSE(amount_->isModified());
  }
  EXPECT_EQ(changed.count(), 0);
}

}  // namespace
}  // namespace payquill
