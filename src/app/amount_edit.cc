#include "app/amount_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "table/component_layer.h"

namespace payquill {
namespace {

constexpr double kLargestAmount = 9999999.99;

// The picture "#######.##" with the field's separators. The group separator is taken out of
// the integer part as the text is typed or pasted; a partial text such as "12." stays
// typeable.
class AmountValidator final : public QValidator {
 public:
  AmountValidator(QChar decimal, QChar group, QObject* parent)
      : QValidator(parent),
        decimal_(decimal),
        group_(group),
        picture_(QRegularExpression::anchoredPattern(
            QStringLiteral(R"(\d{0,7}(%1\d{0,2})?)")
                .arg(QRegularExpression::escape(QString(decimal))))) {}

  State validate(QString& input, int& pos) const override {
    const qsizetype point = input.indexOf(decimal_);
    if (!group_.isNull() && group_ != decimal_) {
      const qsizetype integerEnd = point < 0 ? input.size() : point;
      if (input.indexOf(group_, integerEnd) >= 0) return Invalid;  // among the decimals
      for (qsizetype i = integerEnd - 1; i >= 0; --i) {
        if (input[i] != group_) continue;
        input.remove(i, 1);
        if (pos > i) --pos;
      }
    }
    return picture_.match(input).hasMatch() ? Acceptable : Invalid;
  }

 private:
  QChar decimal_;
  QChar group_;
  QRegularExpression picture_;
};

}  // namespace

TAmountEdit::TAmountEdit(QWidget* parent, QChar decimalSeparator, QChar groupSeparator)
    : QLineEdit(parent),
      decimal_(decimalSeparator.isNull() ? QChar::fromLatin1(SystemFormats().decimalSeparator)
                                         : decimalSeparator),
      group_(groupSeparator.isNull() ? QChar::fromLatin1(SystemFormats().thousandSeparator)
                                     : groupSeparator) {
  setValidator(new AmountValidator(decimal_, group_, this));
  // Room for a pasted amount with its group separators; the picture holds the digits.
  setMaxLength(16);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setText(Format(0));
  connect(this, &QLineEdit::textEdited, this, &TAmountEdit::ValueChanged);
}

QString TAmountEdit::Format(double value) const {
  QString text = QString::number(value, 'f', 2);  // always "." whatever the locale
  text.replace(QLatin1Char('.'), decimal_);
  return text;
}

double TAmountEdit::Value() const {
  QString text = this->text();
  text.remove(group_);
  text.replace(decimal_, QLatin1Char('.'));
  bool ok = false;
  const double value = text.toDouble(&ok);  // QString::toDouble reads the C locale's "."
  return ok ? value : 0.0;
}

void TAmountEdit::SetValue(double value) {
  setText(Format(std::clamp(value, 0.0, kLargestAmount)));  // clears the change mark
}

void TAmountEdit::keyPressEvent(QKeyEvent* event) {
  // The keypad's decimal key types the decimal separator, whichever character the layout
  // gives it ("." under a German layout would otherwise be the group separator).
  const QString text = event->text();
  if ((event->modifiers() & Qt::KeypadModifier) &&
      (text == QStringLiteral(".") || text == QStringLiteral(",")) && text != QString(decimal_)) {
    QKeyEvent point(event->type(), Qt::Key_unknown, event->modifiers(), QString(decimal_),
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
  const QString formatted = Format(Value());
  if (formatted == text()) return;
  const bool modified = isModified();
  setText(formatted);  // setText clears the mark; the user's change still counts
  setModified(modified);
}

}  // namespace payquill
