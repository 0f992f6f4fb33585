/*
 * Clicks through the help window and the about box of a running main window. The help tests differ
 * in whether the help file was copied beside the program before the command runs. The about box is
 * modal, so the menu trigger does not return until the box closes. Its checks are therefore queued
 * first and run from the box's own event loop.
 */
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "app/about_box.h"
#include "app/help_window.h"
#include "main_form_fixture.h"

namespace payquill {
namespace {

TEST_F(MainFormTest, HelpShowsTheHelpFileBesideTheProgram) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(PAYQUILL_HELP_FILE), DirFile("quill.hlp")));
  auto form = StartForm();
  // StartForm leaves the current folder at the program's, so it is changed only afterwards;
  // otherwise the folder check below would prove nothing.
  QDir::setCurrent(QDir::tempPath());
  QTest::mouseClick(form->HelpBtn(), Qt::LeftButton);
  ASSERT_NE(form->HelpWindow(), nullptr);
  EXPECT_TRUE(form->HelpWindow()->isVisible());
  EXPECT_EQ(form->HelpWindow()->windowTitle(), QStringLiteral("Payquill Help"));
  const QString text = form->HelpWindow()->Browser()->toPlainText();
  for (const char* topic : {"Check Amount", "Check Date", "Exit Payquill Now?", "mainform.ini"}) {
    EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << topic;
  }
  // Help turns back to the program's folder first.
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(dir_.path()).canonicalPath());
  // A closed help window must come back through the menu as well as through the button.
  form->HelpWindow()->close();
  form->Contents1()->trigger();
  EXPECT_TRUE(form->HelpWindow()->isVisible());
  EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(MainFormTest, MissingHelpFileIsReported) {
  auto form = StartForm();
  form->Contents1()->trigger();
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].kind, BoxKind::kError);
  EXPECT_NE(dialogs_.Shown()[0].text.find("quill.hlp"), std::string::npos);
}

// Runs `inspect` on the modal about box once it is up, then lets the test go on.
void WhenAboutBoxIsUp(std::function<void(TAboutBox&)> inspect) {
  // A zero timer does not fire before events are processed, which next happens inside the modal
  // loop.
  QTimer::singleShot(0, [inspect = std::move(inspect)] {
    auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspect(*box);
    // Without this a box that ignored the Ok click would keep the test waiting for ever.
    if (box->isVisible()) box->reject();
  });
}

TEST_F(MainFormTest, AboutBoxShowsProductAndOpensTheWebsite) {
  auto form = StartForm();
  struct Case {
    bool browser;
    std::vector<ShownBox> boxes;
  };
  const Case cases[] = {{true, {}},
                        {false, {{BoxKind::kInformation, "Web Browser Program Not Found!"}}}};
  // The address is recorded whether or not a browser is available, so one URL is expected in both
  // rounds.
  for (const Case& c : cases) {
    browserAvailable_ = c.browser;
    openedUrls_.clear();
    dialogs_.ClearShown();
    bool closedByOk = false;
    WhenAboutBoxIsUp([&](TAboutBox& box) {
      EXPECT_EQ(box.windowTitle(), QStringLiteral("About Payquill"));
      EXPECT_EQ(box.size(), QSize(298, 213));
      EXPECT_EQ(box.BrowseButton()->text(), QStringLiteral("&Browse Website"));
      EXPECT_TRUE(box.OkButton()->isDefault());
      EXPECT_NE(box.findChild<QLabel*>(QStringLiteral("Version")), nullptr);
      EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Version"))->text(),
                QStringLiteral("Version 1.30"));
      QTest::mouseClick(box.BrowseButton(), Qt::LeftButton);
      QTest::mouseClick(box.OkButton(), Qt::LeftButton);
      closedByOk = !box.isVisible();
    });
    form->About1()->trigger();  // returns once the box is closed
    EXPECT_TRUE(closedByOk);
    ASSERT_EQ(openedUrls_.size(), 1u);
    EXPECT_EQ(openedUrls_[0], QUrl(QString::fromLatin1(kMakerWebsite)));
    EXPECT_EQ(dialogs_.Shown(), c.boxes);
  }
}

}  // namespace
}  // namespace payquill
