// The amount field of the entry window: a single-line numeric field that only accepts text
// fitting the picture "#######.##" (seven integer digits, a point, two decimals), so amounts
// run from 0.00 to 9999999.99.
#pragma once

#include <QLineEdit>

namespace payquill {

class TAmountEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TAmountEdit(QWidget* parent = nullptr);

  // The amount the field holds; empty text is 0.
  double Value() const;
  // Shows `value` with two decimals. A value set by the program clears the change mark and
  // does not report a change. Values outside the picture are clamped to 0 .. 9999999.99.
  void SetValue(double value);

 Q_SIGNALS:
  // Reported on every change the user makes to the text (typing, deleting, pasting).
  void ValueChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Reformat();
};

}  // namespace payquill
