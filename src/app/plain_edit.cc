#include "app/plain_edit.h"

#include <QValidator>

namespace payquill {

// Refuses an edit by the user that leaves the text longer than both the limit and the text
// before the edit. Text put in by the program (setText) is always acceptable.
class TEditLengthLimit final : public QValidator {
 public:
  explicit TEditLengthLimit(TEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int&) const override {
    const int length = static_cast<int>(input.size());
    if (edit_->userEdit_ && edit_->maxLength_ > 0 && length > edit_->maxLength_ &&
        length > edit_->lengthBefore_) {
      return Invalid;
    }
    return Acceptable;
  }

 private:
  TEdit* edit_;
};

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) { setValidator(new TEditLengthLimit(this)); }

template <typename Base>
void TEdit::AsUser(Base base) {
  const bool outer = userEdit_;
  userEdit_ = true;
  lengthBefore_ = static_cast<int>(text().size());
  base();
  userEdit_ = outer;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  AsUser([&] { QLineEdit::keyPressEvent(event); });
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  AsUser([&] { QLineEdit::inputMethodEvent(event); });
}

void TEdit::dropEvent(QDropEvent* event) {
  AsUser([&] { QLineEdit::dropEvent(event); });
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu runs inside this call, so its Paste is the user's.
  AsUser([&] { QLineEdit::contextMenuEvent(event); });
}

}  // namespace payquill
