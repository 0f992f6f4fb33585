// A Dialogs stand-in for window tests: records every box the window shows and answers
// confirmations (Yes/No and OK/Cancel alike, in the order asked) from a script.
//
//   ScriptedDialogs dialogs;
//   dialogs.AnswerConfirm(false);              // the next "Yes/No" box is answered No
//   ... drive the window ...
//   EXPECT_EQ(dialogs.Shown(), (std::vector<ShownBox>{{BoxKind::kConfirm, "Exit Payquill Now?"}}));
//
// A confirmation with no scripted answer fails the test and answers No.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace payquill {

enum class BoxKind { kError, kInformation, kConfirm, kOkCancel, kMessage, kWarning };

struct ShownBox {
  BoxKind kind;
  std::string text;
  bool operator==(const ShownBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
  static const char* const kNames[] = {"Error",    "Information", "Confirm",
                                       "OkCancel", "Message",     "Warning"};
  return out << kNames[static_cast<int>(box.kind)] << "(\"" << box.text << "\")";
}

class ScriptedDialogs final : public Dialogs {
 public:
  void AnswerConfirm(bool yes) { answers_.push_back(yes); }

  const std::vector<ShownBox>& Shown() const { return shown_; }
  void ClearShown() { shown_.clear(); }
  std::size_t PendingAnswers() const { return answers_.size(); }

  void Error(QWidget*, const QString& text) override { Record(BoxKind::kError, text); }
  void Warning(QWidget*, const QString& text) override { Record(BoxKind::kWarning, text); }
  void Information(QWidget*, const QString& text) override { Record(BoxKind::kInformation, text); }
  bool Confirm(QWidget*, const QString& text) override { return Answer(BoxKind::kConfirm, text); }
  bool ConfirmOkCancel(QWidget*, const QString& text) override {
    return Answer(BoxKind::kOkCancel, text);
  }
  void Message(QWidget*, const QString& text) override { Record(BoxKind::kMessage, text); }

 private:
  bool Answer(BoxKind kind, const QString& text) {
    Record(kind, text);
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
      return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
  }

  void Record(BoxKind kind, const QString& text) { shown_.push_back({kind, text.toStdString()}); }

  std::deque<bool> answers_;
  std::vector<ShownBox> shown_;
};

}  // namespace payquill
