/*
 * Keeps one date value behind a line edit and a calendar popup. Typing, stepping and calendar
 * picks mark modified_ and emit DateChanged, and value_ follows as soon as the text is empty or a
 * whole date; SetDate does neither. Text comes in through ParseText and goes back out through
 * ShowValue in format_. The event filter on the editor turns keys and loss of focus into calls of
 * CommitText, StepDays and DropDown.
 */
#include "app/date_edit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/start_up.h"

namespace payquill {
namespace {

const QDate kDayZero(1899, 12, 30);

// The system's short date format with a four-digit year, in numbers only (as the table's date
// conversion takes it, see NumericShortDateFormat).
QString DefaultFormat() {
  QString format = NumericShortDateFormat(QLocale::system());
  // The test comes first because replacing "yy" inside "yyyy" would double it to eight letters.
  if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), "yyyy");
  return format;
}

}  // namespace

// Noon on 15 March 2023 gives 45000.5: 45000 whole days plus 43200000 / 86400000.
double DateValueOf(const QDateTime& dateTime) {
  const double days = static_cast<double>(kDayZero.daysTo(dateTime.date()));
  return days + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

double DateValueOf(const QDate& date) {
  return date.isValid() ? static_cast<double>(kDayZero.daysTo(date)) : 0.0;
}

// floor drops the time of day, so 45000 and 45000.5 give the same day. Day zero itself has the
// value 0 and so cannot be told from no date.
QDate DateOfValue(double value) {
  if (value == 0 || !std::isfinite(value)) return {};
  return kDayZero.addDays(static_cast<qint64>(std::floor(value)));
}

TDateEdit::TDateEdit(QWidget* parent, QString format)
    : QWidget(parent),
      format_(format.isEmpty() ? DefaultFormat() : std::move(format)),
      editor_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      popup_(new QFrame(this, Qt::Popup)),
      calendar_(new QCalendarWidget(popup_)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(editor_);
  layout->addWidget(button_);
  button_->setArrowType(Qt::DownArrow);
  // Without a focus policy the button leaves the focus in the editor when clicked, so the click
  // alone does not commit the text.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setToolTip(QStringLiteral("Show calendar (Alt+Down)"));
  setFocusProxy(editor_);
  setFocusPolicy(Qt::StrongFocus);
  editor_->installEventFilter(this);
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
    modified_ = true;
    // A complete date counts at once, so whatever reads the field sees what stands there.
    if (text.isEmpty()) {
      value_ = 0;
    } else if (const QDate date = ParseText(text); date.isValid()) {
      value_ = DateValueOf(date);
    }
    // A half-typed text leaves value_ at its last state but is still reported.
    Q_EMIT DateChanged();
  });
  connect(button_, &QToolButton::clicked, this, &TDateEdit::DropDown);

  auto* popupLayout = new QVBoxLayout(popup_);
  popupLayout->setContentsMargins(1, 1, 1, 1);
  popupLayout->addWidget(calendar_);
  popup_->setFrameShape(QFrame::Box);
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
    popup_->hide();
    SetUserDate(DateValueOf(date));
    window()->activateWindow();  // back from the popup, typing goes on in this window
    editor_->setFocus(Qt::PopupFocusReason);
  });
  // Enter on a day raises activated; passing it on as clicked gives the keyboard the same path as
  // the mouse.
  connect(calendar_, &QCalendarWidget::activated, calendar_, &QCalendarWidget::clicked);
}

// setText does not raise textEdited, so showing the value here cannot set modified_ again or emit
// DateChanged. NaN and infinity become 0.
void TDateEdit::SetDate(double value) {
  value_ = std::isfinite(value) ? value : 0.0;
  modified_ = false;
  ShowValue();
}

void TDateEdit::SetUserDate(double value) {
  value_ = value;
  modified_ = true;
  ShowValue();
  Q_EMIT DateChanged();
}

void TDateEdit::ShowValue() {
  const QDate date = CalendarDate();
  editor_->setText(date.isValid() ? date.toString(format_) : QString());
}

QDate TDateEdit::ParseText(const QString& text) const {
  // Day and month may be typed with or without their leading zero.
  QString relaxed = format_;
  relaxed.replace(QStringLiteral("dd"), QStringLiteral("d"));
  relaxed.replace(QStringLiteral("MM"), QStringLiteral("M"));
  const QString trimmed = text.trimmed();
  // With "MM/dd/yyyy", the text "3/5/24" is matched at last by the relaxed "M/d/yy", which reads
  // it as 1924; 24 is below 30, so the result is 5 March 2024.
  for (const QString& format : {format_, relaxed}) {
    QDate date = QDate::fromString(trimmed, format);
    if (date.isValid()) return date;
    // A two-digit year: 30..99 are 1930..1999, 00..29 are 2000..2029.
    QString shortYear = format;
    shortYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    date = QDate::fromString(trimmed, shortYear);
    if (date.isValid()) {
      const int yy = date.year() % 100;
      return QDate(yy < 30 ? 2000 + yy : 1900 + yy, date.month(), date.day());
    }
  }
  return {};
}

void TDateEdit::CommitText() {
  const QString text = editor_->text().trimmed();
  if (text == QStringLiteral("/")) {
    SetUserDate(DateValueOf(QDate::currentDate()));
    return;
  }
  // No signal here: emptying the field by hand has already reported the change through textEdited.
  if (text.isEmpty()) {
    value_ = 0;
    ShowValue();
    return;
  }
  const QDate date = ParseText(text);
  if (!date.isValid()) {
    QApplication::beep();
  } else if (date != CalendarDate()) {
    // Reached when the day differs. Writing back an unchanged day would cut the time of day off a
    // value such as 45000.5.
    value_ = DateValueOf(date);
  }
  ShowValue();
}

void TDateEdit::StepDays(int days) {
  // Steps from the date typed so far, or from today when the field holds none.
  QDate date = ParseText(editor_->text());
  if (!date.isValid()) date = CalendarDate();
  if (!date.isValid()) date = QDate::currentDate();
  // addDays carries over month ends: 31 January plus 1 is 1 February.
  SetUserDate(DateValueOf(date.addDays(days)));
}

void TDateEdit::DropDown() {
  const QDate date = CalendarDate();
  calendar_->setSelectedDate(date.isValid() ? date : QDate::currentDate());
  popup_->adjustSize();
  // The field's lower left corner, in screen coordinates because a popup is a window of its own.
  popup_->move(mapToGlobal(QPoint(0, height())));
  popup_->show();
  calendar_->setFocus(Qt::PopupFocusReason);
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter commits but is not swallowed, so the editor still receives the key.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) CommitText();
    if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
      DropDown();
      return true;
    }
    // "+" and "-" step the date, unless "-" separates the parts of this format.
    const QString text = key->text();
    if (text == QStringLiteral("+") ||
        (text == QStringLiteral("-") && !format_.contains(QLatin1Char('-')))) {
      StepDays(text == QStringLiteral("+") ? 1 : -1);
      return true;
    }
  } else if (watched == editor_ && event->type() == QEvent::FocusOut) {
    // Focus lost to a popup, such as the calendar, does not end the typing, so the text stays as
    // it is.
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) CommitText();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace payquill
