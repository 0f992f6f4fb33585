#include "app/amount_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <algorithm>

namespace payquill {
namespace {

constexpr double kLargestAmount = 9999999.99;

QString FormatAmount(double value) { return QString::number(value, 'f', 2); }

}  // namespace

TAmountEdit::TAmountEdit(QWidget* parent) : QLineEdit(parent) {
  // The picture "#######.##": a partial text such as "12." must stay typeable.
  setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral(R"(\d{0,7}(\.\d{0,2})?)")), this));
  setMaxLength(10);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setText(FormatAmount(0));
  connect(this, &QLineEdit::textEdited, this, &TAmountEdit::ValueChanged);
}

double TAmountEdit::Value() const {
  bool ok = false;
  const double value = text().toDouble(&ok);  // C locale: "." is the point
  return ok ? value : 0.0;
}

void TAmountEdit::SetValue(double value) {
  setText(FormatAmount(std::clamp(value, 0.0, kLargestAmount)));  // clears the change mark
}

void TAmountEdit::keyPressEvent(QKeyEvent* event) {
  // Where the decimal separator is "," the user may type it; the picture's point is ".".
  if (event->text() == QStringLiteral(",")) {
    QKeyEvent point(event->type(), Qt::Key_Period, event->modifiers(), QStringLiteral("."),
                    event->isAutoRepeat(), event->count());
    QLineEdit::keyPressEvent(&point);
    event->setAccepted(point.isAccepted());
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TAmountEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Typing replaces the whole amount. A mouse click places the caret after this event, so the
  // selection is made once the click is through.
  if (event->reason() == Qt::MouseFocusReason) {
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
  } else {
    selectAll();
  }
}

void TAmountEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) Reformat();
}

void TAmountEdit::Reformat() {
  const QString formatted = FormatAmount(Value());
  if (formatted == text()) return;
  const bool modified = isModified();
  setText(formatted);  // setText clears the mark; the user's change still counts
  setModified(modified);
}

}  // namespace payquill
