// Payquill: drafting telephone checks. Program entry.
#include <QApplication>

#include "app/dialogs.h"
#include "app/main_form.h"
#include "platform/locale.h"
#include "textutil/amount_words.h"

int main(int argc, char** argv) {
  using namespace payquill;
  // Start-up settings, fixed before any window exists: the language of the amount in words
  // comes from the process locale.
  const WordsLanguage language = WordsLanguageForLangId(platform::UserDefaultLangId());

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Payquill"));
  QApplication::setApplicationDisplayName(QStringLiteral("Payquill"));

  MessageBoxDialogs dialogs;
  TMainFormSetup setup;
  setup.programFile = QApplication::applicationFilePath();
  setup.language = language;
  TMainForm mainForm(dialogs, std::move(setup));
  mainForm.show();
  return QApplication::exec();
}
