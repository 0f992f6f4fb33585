// The date field of the entry window: a single-line date edit with a drop-down calendar that
// holds a date or no date.
//
// Its value is a date value as the checks table's callers keep it: days since 30 Dec 1899,
// the fraction being the time of day; 0 means no date. The text shows the date only.
// The user may type a date in the field's format (year, month and day all required; a
// two-digit year means 1930..2029), type "/" for today, press "+" or "-" to step one day,
// empty the field for no date, or pick a day in the calendar (its button or Alt+Down).
// A typed text is taken when the field loses the focus; a text that is no date is refused
// with a beep and the field shows its value again.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

namespace payquill {

// Date values: days since 30 Dec 1899 plus the time of day as a fraction.
double DateValueOf(const QDateTime& dateTime);
double DateValueOf(const QDate& date);
// The day of a date value; a null date for 0.
QDate DateOfValue(double value);

class TDateEdit : public QWidget {
  Q_OBJECT

 public:
  // `format` is a QDate format with numeric day, month and year ("MM/dd/yyyy"); empty takes the
  // system's short date format with a four-digit year.
  explicit TDateEdit(QWidget* parent = nullptr, QString format = {});

  // The date value; 0 when the field holds no date.
  double Date() const { return value_; }
  // The day the field holds; a null QDate for no date.
  QDate CalendarDate() const { return DateOfValue(value_); }
  // Sets the value as the program does: the change mark is cleared and no change reported.
  void SetDate(double value);

  // The change mark: set by every change the user makes, cleared by SetDate and SetModified.
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  QLineEdit* Editor() const { return editor_; }
  QToolButton* CalendarButton() const { return button_; }
  QCalendarWidget* Calendar() const { return calendar_; }
  QString Format() const { return format_; }

  // Opens the calendar below the field on the field's date (today when it holds none).
  void DropDown();

 Q_SIGNALS:
  // Reported on every change of the value made by the user.
  void DateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes the editor's text as the user's value; refuses a text that is no date.
  void CommitText();
  void SetUserDate(double value);
  void ShowValue();
  // The date of `text` in the field's format; nullopt-like invalid QDate when it is none.
  QDate ParseText(const QString& text) const;
  void StepDays(int days);

  QString format_;
  double value_ = 0;
  bool modified_ = false;
  QLineEdit* editor_;
  QToolButton* button_;
  QFrame* popup_;
  QCalendarWidget* calendar_;
};

}  // namespace payquill
