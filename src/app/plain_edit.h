// TEdit: the plain single-line text field of the entry window.
//
// Its maximum length limits what the user types or pastes, not what the program puts in:
// setText() keeps a longer text whole (the amount in words runs past the field's 40
// characters), and the user can still edit such a text but not make it longer.
// (QLineEdit's own maxLength would cut program text, so it is left at its default.) The limit
// applies to the user's ways of changing the text: keys (typing, paste and undo shortcuts),
// input methods, drops and the context menu.
#pragma once

#include <QLineEdit>

namespace payquill {

class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent = nullptr);

  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int maxLength) { maxLength_ = maxLength; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TEditLengthLimit;
  // Runs `base` (the default handling of a user event) with the limit in force.
  template <typename Base>
  void AsUser(Base base);

  int maxLength_ = 0;      // 0: no limit
  bool userEdit_ = false;  // a user event is being handled
  int lengthBefore_ = 0;   // length of the text when that event started
};

}  // namespace payquill
