// Shared set-up of the entry window tests: a main window whose program file lies in a fresh
// temporary folder (so settings and mainform.ini are the test's own), scripted message boxes,
// and helpers that drive the window as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/amount_edit.h"
#include "app/main_form.h"
#include "app/start_up.h"
#include "app/view_data_form.h"
#include "controls/ks_grid.h"
#include "scripted_dialogs.h"
#include "table/data_link.h"
#include "table/data_set.h"
#include "table/ks_dbf.h"

namespace payquill {

// Qt's version layout of the window library check: 6.4 passes, 4.70 is refused.
constexpr std::uint32_t kCurrentLibrary = 0x00060004;

class MainFormTest : public ::testing::Test {
 protected:
  struct Options {
    WordsLanguage language = WordsLanguage::kEnglish;
    std::uint32_t libraryVersion = kCurrentLibrary;
    std::unique_ptr<PrinterSelection> printerSelection;
    std::function<QString(QWidget*, const QString&)> chooseSaveFile;
    // Whether the program may write in a folder; empty: the real check.
    std::function<bool(const QString&)> isWritableFolder = {};
  };

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // US dates, as the checks table's date texts are written (mm/dd/yy with "/").
    StartTableModules({"MM/dd/yy", '/', '.', ','});
  }
  void TearDown() override { ShutdownComponentLayer(); }

  QString ProgramFile() const { return dir_.filePath(QStringLiteral("payquill")); }
  QString DirFile(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  std::unique_ptr<TMainForm> MakeForm(Options options) {
    TMainFormSetup setup;
    setup.programFile = ProgramFile();
    setup.language = options.language;
    setup.commonControlsVersion = [v = options.libraryVersion] { return v; };
    setup.openUrl = [this](const QUrl& url) {
      openedUrls_.push_back(url);
      return browserAvailable_;
    };
    setup.printerSelection = std::move(options.printerSelection);
    setup.chooseSaveFile = std::move(options.chooseSaveFile);
    setup.isWritableFolder = std::move(options.isWritableFolder);
    setup.dateFormat = QStringLiteral("MM/dd/yyyy");
    return std::make_unique<TMainForm>(dialogs_, std::move(setup));
  }
  std::unique_ptr<TMainForm> MakeForm() { return MakeForm(Options{}); }

  // Shows the window as the program's message loop does and makes it the active window.
  std::unique_ptr<TMainForm> StartForm(Options options) {
    auto form = MakeForm(std::move(options));
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }
  std::unique_ptr<TMainForm> StartForm() { return StartForm(Options{}); }

  // Clicks the tab of notebook page `index` (0..2).
  static void ShowPage(TMainForm& form, int index) {
    QTabBar* bar = form.OvcNotebook1()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(form.OvcNotebook1()->currentIndex(), index);
  }

  // In the browser (open): types `text` over the cell in `column` of the current row; Enter
  // puts it into the field, which stays unposted until the record is left or the browser
  // closes.
  static void TypeOverGridCell(TMainForm& form, int column, const QString& text) {
    TKsGrid& grid = *form.ViewDataForm()->KsGrid1();
    QTableView& view = *grid.View();
    view.setCurrentIndex(view.model()->index(grid.Link().ActiveRecord(), column));
    QTest::keyClicks(&view, text.left(1));
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no cell editor";
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(form.Checks().DataSet()->State(), TKsDataSetState::tsEdit);
  }

  // Clicks into `field` (on its page) and types `text`: at the end of what a text field holds;
  // over the whole amount in the amount field, which selects its text on entry.
  static void TypeInto(TMainForm& form, QWidget* field, const QString& text) {
    for (int page = 0; page < 3; ++page) {
      if (form.OvcNotebook1()->widget(page)->isAncestorOf(field)) ShowPage(form, page);
    }
    // Entering the field afresh, as the user coming from elsewhere does.
    if (field->hasFocus()) form.OvcNotebook1()->tabBar()->setFocus();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    QApplication::processEvents();  // the amount field selects its text after the click
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (edit != nullptr && qobject_cast<TAmountEdit*>(field) == nullptr) edit->end(false);
    ASSERT_EQ(QApplication::focusWidget(), field->focusProxy() ? field->focusProxy() : field)
        << field->objectName().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), text);
  }

  QTemporaryDir dir_;
  ScriptedDialogs dialogs_;
  std::vector<QUrl> openedUrls_;
  bool browserAvailable_ = true;
};

}  // namespace payquill
