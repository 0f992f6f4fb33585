// Runs Qt's QAbstractItemModelTester over a model for the lifetime of the object: it checks
// the model's answers when attached and again around every signal the model sends (rows
// inserted and removed, resets, data and header changes). Its complaints are collected
// instead of printed, and Failures() lists them; tests expect it empty.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QString>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace payquill::testing {

class ModelChecker {
 public:
  explicit ModelChecker(QAbstractItemModel* model) {
    previous_ = qInstallMessageHandler(&ModelChecker::Collect);
    current_ = this;
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  ~ModelChecker() {
    tester_.reset();
    current_ = nullptr;
    qInstallMessageHandler(previous_);
  }
  ModelChecker(const ModelChecker&) = delete;
  ModelChecker& operator=(const ModelChecker&) = delete;

  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  // The tester reports in the "qt.modeltest" category; every other message goes on to the
  // handler that was installed before.
  static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool fromTester =
        context.category != nullptr && QLatin1String(context.category) == "qt.modeltest";
    if (current_ != nullptr && fromTester && type != QtDebugMsg && type != QtInfoMsg) {
      current_->failures_.push_back(text.toStdString());
      return;
    }
    if (current_ != nullptr && current_->previous_ != nullptr) {
      current_->previous_(type, context, text);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(text));
    }
  }

  static inline ModelChecker* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  std::unique_ptr<QAbstractItemModelTester> tester_;
  std::vector<std::string> failures_;
};

}  // namespace payquill::testing
