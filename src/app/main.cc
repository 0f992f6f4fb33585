// Payquill: drafting telephone checks. Program entry.

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/dialogs.h"
#include "app/guarded_application.h"
#include "app/main_form.h"
#include "app/start_up.h"
#include "engine/date_text.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "expr/expr_module.h"
#include "memo/memo_module.h"
#include "textutil/amount_words.h"

int main(int argc, char** argv) {
  using namespace payquill;
  // The engine starts before any window exists; among its settings is the language, taken
  // from the process locale, which fixes the language of the amount in words for the run.
  StartEngine();
  InitMemoModule();         // the memo module announces itself through the engine's hooks
  expr::StartExprModule();  // so does the expression module (ParserLinked)
  const WordsLanguage language = WordsLanguageForLanguageType(LanguageType());

  // An engine error raised inside an event handler is shown, and the program goes on.
  GuardedApplication app(argc, argv, [](const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    QMessageBox::critical(nullptr, caption, text);
  });
  NameApplication();
  // The table components take the system's date format and separators.
  StartTableModules(SystemFormatsOf(QLocale::system()));

  // An engine error ends the program: shown in a stop box, and the full code on stderr
  // because an exit status keeps only its low 8 bits.
  SetHaltReporter([](std::string_view caption, std::string_view text, int code) {
    std::fprintf(stderr, "%.*s %.*s (exit code %d)\n", static_cast<int>(caption.size()),
                 caption.data(), static_cast<int>(text.size()), text.data(), code);
    QMessageBox::critical(nullptr, QString::fromUtf8(caption.data(), caption.size()),
                          QString::fromUtf8(text.data(), text.size()));
  });

  MessageBoxDialogs dialogs;
  TMainFormSetup setup;
  setup.programFile = QApplication::applicationFilePath();
  setup.language = language;
  TMainForm mainForm(dialogs, std::move(setup));
  mainForm.show();
  const int result = QApplication::exec();
  ShutdownComponentLayer();
  return result;
}
