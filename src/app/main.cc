// Payquill: drafting telephone checks. Program entry.

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string_view>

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

namespace {

constexpr char kUsage[] =
    "usage: payquill [--check-folders | --version | --help] [Qt options]\n"
    "  --check-folders  make the folders and the checks table as at every start, print\n"
    "                   where the files are and end without showing a window (exit status 1\n"
    "                   when the checks table cannot be had)\n"
    "  --version        print the version\n";

bool HasArgument(int argc, char** argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == wanted) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace payquill;
  // Answered before any window system is looked for.
  if (HasArgument(argc, argv, "--version")) {
    std::printf("payquill %s\n", PAYQUILL_VERSION);
    return 0;
  }
  if (HasArgument(argc, argv, "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool checkFolders = HasArgument(argc, argv, "--check-folders");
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

  TMainFormSetup setup;
  setup.programFile = QApplication::applicationFilePath();
  setup.language = language;
  int result = 0;
  if (checkFolders) {
    ErrorStreamDialogs dialogs;
    TMainForm mainForm(dialogs, std::move(setup));
    std::printf("Checks table: %s\nSettings: %s\nHelp: %s\n", qPrintable(mainForm.ChecksFileName()),
                qPrintable(mainForm.SettingsFileName()), qPrintable(mainForm.Folders().help));
    mainForm.FormClose();  // writes the settings and the window's bounds, closes the table
    result = mainForm.DatabaseAvailable() ? 0 : 1;
  } else {
    MessageBoxDialogs dialogs;
    TMainForm mainForm(dialogs, std::move(setup));
    mainForm.show();
    result = QApplication::exec();
  }
  ShutdownComponentLayer();
  return result;
}
