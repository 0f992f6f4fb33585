// The amount field of the entry window: a single-line numeric field that only accepts text
// fitting the picture "#######.##" (seven integer digits, the decimal separator, two
// decimals), so amounts run from 0.00 to 9999999.99.
//
// The separators are the locale's, as the component layer was given them at start-up, so the
// field writes an amount as the browser's grid does ("1234.56", or "1234,56" under a German
// locale). The group separator may be typed or pasted in the integer part and is ignored
// ("1,234.56" is 1234.56); anywhere else it is refused. The decimal key of the keypad types
// the decimal separator whatever character the keyboard layout gives it.
#pragma once

#include <QLineEdit>

namespace payquill {

class TAmountEdit : public QLineEdit {
  Q_OBJECT

 public:
  // `decimalSeparator` and `groupSeparator` 0 take the component layer's separators.
  explicit TAmountEdit(QWidget* parent = nullptr, QChar decimalSeparator = QChar(),
                       QChar groupSeparator = QChar());

  // The amount the field holds; empty text is 0.
  double Value() const;
  // Shows `value` with two decimals. A value set by the program clears the change mark and
  // does not report a change. Values outside the picture are clamped to 0 .. 9999999.99.
  void SetValue(double value);

  // `value` as the field shows it: two decimals after the field's decimal separator.
  QString Format(double value) const;

  QChar DecimalSeparator() const { return decimal_; }
  QChar GroupSeparator() const { return group_; }

 Q_SIGNALS:
  // Reported on every change the user makes to the text (typing, deleting, pasting).
  void ValueChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Reformat();

  QChar decimal_;
  QChar group_;
};

}  // namespace payquill
