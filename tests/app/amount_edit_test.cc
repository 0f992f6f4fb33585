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
  QTest::keyClicks(amount_, QStringLiteral("7.25"));
  EXPECT_EQ(amount_->text(), QStringLiteral("7.25"));
  EXPECT_EQ(amount_->Value(), 7.25);
  EXPECT_EQ(changed.count(), 4);  // one report per change
  EXPECT_TRUE(amount_->isModified());
}

// The locale's separators: the decimal one is the point of the picture, the group one is
// ignored in the integer part ("1,234.56" is 1234.56, never 1.23) and refused among the
// decimals; the keypad's decimal key types the decimal separator.
TEST_F(AmountEditTest, SeparatorsAreTheLocalesAndAGroupSeparatorNeverCutsTheValue) {
  struct Case {
    QChar decimal;
    QChar group;
    const char* typed;
    const char* shown;
    double value;
  };
  const Case cases[] = {
      {'.', ',', "1,234.56", "1234.56", 1234.56}, {'.', ',', "1,234,567.8", "1234567.8", 1234567.8},
      {'.', ',', "12.3,4", "12.34", 12.34},       {',', '.', "1.234,56", "1234,56", 1234.56},
      {',', '.', "7,25", "7,25", 7.25},           {',', '.', "12,3.4", "12,34", 12.34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TAmountEdit amount(&window_, c.decimal, c.group);
    amount.show();
    amount.setFocus(Qt::TabFocusReason);
    QTest::keyClicks(&amount, QString::fromLatin1(c.typed));
    EXPECT_EQ(amount.text(), QString::fromLatin1(c.shown));
    EXPECT_DOUBLE_EQ(amount.Value(), c.value);
    // Pasted over itself, the text keeps its value (a paste that does not fit is refused).
    amount.selectAll();
    amount.insert(QString::fromLatin1(c.typed));
    EXPECT_DOUBLE_EQ(amount.Value(), c.value);
    other_->setFocus();
    amount.SetValue(c.value);
    EXPECT_EQ(amount.text(), amount.Format(c.value));
    EXPECT_TRUE(amount.text().contains(c.decimal));
  }
  // The keypad's decimal key under a German layout gives "," or ".": both are the decimal
  // separator there.
  TAmountEdit german(&window_, ',', '.');
  german.show();
  german.setFocus(Qt::TabFocusReason);
  QTest::keyClicks(&german, QStringLiteral("12"));
  QTest::keyClick(&german, Qt::Key_Period, Qt::KeypadModifier);
  QTest::keyClicks(&german, QStringLiteral("5"));
  EXPECT_EQ(german.text(), QStringLiteral("12,5"));
  EXPECT_EQ(german.Value(), 12.5);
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
