// The modal message boxes of the program, behind one small interface so that tests can answer
// them. The program uses MessageBoxDialogs; tests use a scripted stand-in.
#pragma once

#include <QString>

class QWidget;

namespace payquill {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // An error box with an OK button.
  virtual void Error(QWidget* parent, const QString& text) = 0;
  // A warning box with an OK button: something the user should know did not go as asked,
  // though nothing failed.
  virtual void Warning(QWidget* parent, const QString& text) = 0;
  // An information box with an OK button.
  virtual void Information(QWidget* parent, const QString& text) = 0;
  // A confirmation box with the buttons Yes and No; true when the user answers Yes.
  virtual bool Confirm(QWidget* parent, const QString& text) = 0;
  // A confirmation box with the buttons OK and Cancel; true when the user answers OK.
  virtual bool ConfirmOkCancel(QWidget* parent, const QString& text) = 0;
  // The plain message box with an OK button (the table components' warnings).
  virtual void Message(QWidget* parent, const QString& text) = 0;
};

// The boxes as QMessageBox shows them, titled "Error", "Warning", "Information" and
// "Confirm".
class MessageBoxDialogs final : public Dialogs {
 public:
  void Error(QWidget* parent, const QString& text) override;
  void Warning(QWidget* parent, const QString& text) override;
  void Information(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& text) override;
  bool ConfirmOkCancel(QWidget* parent, const QString& text) override;
  void Message(QWidget* parent, const QString& text) override;
};

// The boxes as lines on the error stream, for a run with nobody to answer them (payquill
// --check-folders): "Error: <text>"; confirmations are answered No.
class ErrorStreamDialogs final : public Dialogs {
 public:
  void Error(QWidget* parent, const QString& text) override;
  void Warning(QWidget* parent, const QString& text) override;
  void Information(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& text) override;
  bool ConfirmOkCancel(QWidget* parent, const QString& text) override;
  void Message(QWidget* parent, const QString& text) override;
};

}  // namespace payquill
