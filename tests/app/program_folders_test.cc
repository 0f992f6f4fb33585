// Where the program keeps its files: beside a program in a folder it may write in, in the
// user's own folders for an installed copy or a read-only program folder, in the folder the
// settings name; and a folder that cannot be made is named with its reason while the program
// goes on without its database commands.
#include "app/program_folders.h"

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "app/about_box.h"
#include "app/position.h"
#include "main_form_fixture.h"
#include "table/ks_dbf.h"

namespace payquill {
namespace {

// HOME pointed at a scratch folder and the XDG folder variables unset for the scope, so that
// the per-user folders are ~/.config/Payquill and ~/.local/share/Payquill under it.
class ScratchHome {
 public:
  // Each variable is saved before it is unset, so the destructor can put the environment back
  // exactly. HOME is in the list too, and is therefore unset here and given its scratch value
  // after the loop.
  ScratchHome() {
    for (const char* name : kVariables) {
      // qgetenv answers an empty array both for an unset variable and for one set to nothing, so
      // the set test comes first: nullopt means "unset it again", an empty array means "set it to
      // nothing again".
      saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
      qunsetenv(name);
    }
    qputenv("HOME", QFile::encodeName(home_.path()));
    QCoreApplication::setApplicationName(QStringLiteral("Payquill"));
  }
  // This body runs before the members are destroyed, so HOME no longer names the scratch folder by
  // the time home_ deletes it.
  ~ScratchHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }
  // A copy would put the saved values back a second time, perhaps in the middle of another scope.
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  // Only joins the names; nothing is made on disk. The argument must be relative, since
  // QTemporaryDir::filePath answers an empty string for an absolute path.
  QString Path(const QString& relative) const { return home_.filePath(relative); }

 private:
  // The constructor saves and unsets what is listed here, and the destructor restores from what
  // was saved. A further variable that can move the per-user folders has to be added here to be
  // covered.
  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                               "XDG_DATA_DIRS"};
  QTemporaryDir home_;
  // The names are pointers to string literals, which live as long as the process, so they need no
  // copy of their own.
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Replaces a file that is already there, and answers false for a short write or when the parent
// folder is missing, because open makes no folders. The file is closed on return, so the caller
// can read it at once.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ChooseProgramFolders is handed the program's path and the writable answer as plain arguments, so
// a row can claim "read-only" without any permissions being changed.
TEST(ProgramFoldersTest, FoldersFollowWhereTheProgramRuns) {
  const ScratchHome home;
  QTemporaryDir root;
  // An installation: prefix/bin/payquill with prefix/share/payquill/quill.hlp.
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/share/payquill")));
  ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("usr/share/payquill/quill.hlp")), "<p>"));
  // A build folder that happens to be called bin, with its help file beside the program.
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("build/bin")));
  // The build tree holds the help file in both places, so its row shows which one wins: the one
  // beside the program, even though build/share/payquill looks just like an installation's.
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("build/share/payquill")));
  ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("build/bin/quill.hlp")), "<p>"));
  ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("build/share/payquill/quill.hlp")), "<p>"));

  const QString config = home.Path(QStringLiteral(".config/Payquill"));
  const QString data = home.Path(QStringLiteral(".local/share/Payquill"));
  struct Case {
    const char* name;
    QString programFolder;
    bool writable;
    bool perUser;
    QString help;
  };
  // This folder is never created; its rows rest on the path and the flag alone.
  const QString portable = root.filePath(QStringLiteral("portable"));
  const QString installed = root.filePath(QStringLiteral("usr/bin"));
  const QString build = root.filePath(QStringLiteral("build/bin"));
  // The flag does not decide alone: usr/bin with writable true still expects the per-user folders,
  // because its help sits in usr/share/payquill. The build row has the same shape and flag but
  // keeps its own folder, because its help is beside the program.
  const Case cases[] = {
      {"writable program folder", portable, true, false, portable},
      // No installation around it: Help names the share folder beside it, where it found none.
      {"read-only program folder", portable, false, true,
       root.filePath(QStringLiteral("share/payquill"))},
      {"installed, writable to root", installed, true, true,
       root.filePath(QStringLiteral("usr/share/payquill"))},
      {"installed, read-only", installed, false, true,
       root.filePath(QStringLiteral("usr/share/payquill"))},
      {"bin folder holding its own help", build, true, false, build},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolders folders = ChooseProgramFolders(
        QDir(c.programFolder).filePath(QStringLiteral("payquill")), c.writable);
    EXPECT_EQ(folders.program, c.programFolder);
    EXPECT_EQ(folders.perUser, c.perUser);
    // Settings and data move together: both are in the program folder or both are in the user's
    // folders, never one of each.
    EXPECT_EQ(folders.config, c.perUser ? config : c.programFolder);
    EXPECT_EQ(folders.data, c.perUser ? data : c.programFolder);
    EXPECT_EQ(folders.help, c.help);
  }
}

// DatabaseFolder takes the settings, the folder that relative settings start from, and the folder
// to use when nothing is set.
TEST(ProgramFoldersTest, DatabaseFolderSettingPointsTheTableElsewhere) {
  const ScratchHome home;
  QTemporaryDir dir;
  const QString settingsFile = dir.filePath(QStringLiteral("payquill.ini"));
  struct Case {
    const char* setting;  // nullptr: no setting
    QString expected;
  };
  // With dir as the base, shared/checks becomes dir/shared/checks, and ../up becomes a sibling of
  // dir with the dots resolved. ~/Checks follows HOME, which is the scratch home here, and the
  // closing slash of /srv/payquill/ is dropped.
  const Case cases[] = {
      {nullptr, dir.filePath(QStringLiteral("default"))},
      {"", dir.filePath(QStringLiteral("default"))},
      {"/srv/payquill/", QStringLiteral("/srv/payquill")},
      {"shared/checks", dir.filePath(QStringLiteral("shared/checks"))},
      {"../up", QDir::cleanPath(dir.filePath(QStringLiteral("../up")))},
      {"~/Checks", home.Path(QStringLiteral("Checks"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    // Without this, a row that sets nothing would read the value left by the row before it, should
    // the rows be reordered.
    QFile::remove(settingsFile);
    {
      // The inner scope ends the writer before the reader is made, and QSettings writes its
      // pending changes when it is destroyed.
      QSettings ini(settingsFile, QSettings::IniFormat);
      if (c.setting != nullptr) ini.setValue("Database/Folder", QString::fromUtf8(c.setting));
    }
    const QSettings ini(settingsFile, QSettings::IniFormat);
    EXPECT_EQ(DatabaseFolder(ini, dir.path(), dir.filePath(QStringLiteral("default"))), c.expected);
  }
}

// MakeFolder answers an empty string for success and otherwise the system's reason as text. The
// expected reasons are the C library's English messages for ENOTDIR and EACCES.
TEST(ProgramFoldersTest, MakeFolderNamesTheReasonItFailed) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("plain-file"));
  ASSERT_TRUE(WriteFile(file, "x"));
  EXPECT_EQ(MakeFolder(dir.filePath(QStringLiteral("a/b/c"))), QString());
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b/c"))).isDir());
  EXPECT_EQ(MakeFolder(dir.filePath(QStringLiteral("a/b/c"))), QString());  // already there
  EXPECT_EQ(MakeFolder(file + QStringLiteral("/sub")), QStringLiteral("Not a directory"));
  // The path exists but is a plain file, so it must not pass for a folder that is already there.
  EXPECT_EQ(MakeFolder(file), QStringLiteral("Not a directory"));
  EXPECT_FALSE(IsWritableFolder(file));
  EXPECT_FALSE(IsWritableFolder(dir.filePath(QStringLiteral("missing"))));
  EXPECT_TRUE(IsWritableFolder(dir.path()));
  // Permissions stop everyone but root.
  const QString locked = dir.filePath(QStringLiteral("locked"));
  ASSERT_TRUE(QDir().mkdir(locked));
  // Read and enter without write: the folder can be listed, but no entry can be made in it.
  ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
  // Root passes over the permission bits, so both expectations would fail in a test run as root.
  if (::geteuid() != 0) {
    EXPECT_FALSE(IsWritableFolder(locked));
    EXPECT_EQ(MakeFolder(locked + QStringLiteral("/sub")), QStringLiteral("Permission denied"));
  }
  // Write permission comes back before dir is cleaned up, since removing anything inside the
  // folder would need it.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The entry window on folders of its own choosing.
class FolderChoiceTest : public MainFormTest {
 protected:
  // Runs the window with a program folder it may (or may not) write in.
  std::unique_ptr<TMainForm> FormWithProgramFolder(bool writable) {
    Options options;
    // Only the answer for dir_ is scripted; other folders get the real check. dir_ stays writable
    // on disk, so the read-only case also works for root. Comparing QDir objects instead of
    // strings keeps a different spelling of the same folder from slipping past. The lambda holds
    // this, so the form must not outlive the fixture.
    options.isWritableFolder = [this, writable](const QString& folder) {
      return QDir(folder) == QDir(dir_.path()) ? writable : IsWritableFolder(folder);
    };
    return MakeForm(std::move(options));
  }

  // The Yes is queued before close() because closing asks the exit question, and a question with
  // no queued answer fails the test and is answered No. The assertion leaves only this helper; the
  // calling test carries on.
  void CloseForm(TMainForm& form) {
    dialogs_.AnswerConfirm(true);
    form.show();
    ASSERT_TRUE(form.close());
  }

  // These buttons and the actions below are what the test without a table expects to be greyed. A
  // new database command is covered there only once it is listed.
  static std::vector<QWidget*> DatabaseButtons(const TMainForm& form) {
    return {form.SaveCheck(), form.LoadCheck(), form.ViewChecks(), form.CheckNotes()};
  }
  static std::vector<QAction*> DatabaseActions(const TMainForm& form) {
    return {form.Viewastable(), form.Pack(), form.DepositList1()};
  }

  // Built after the MainFormTest part and destroyed before it, so the scratch environment is in
  // place whenever a test body makes a form.
  ScratchHome home_;
};

TEST_F(FolderChoiceTest, WritableProgramFolderKeepsEverythingBesideTheProgram) {
  auto form = FormWithProgramFolder(true);
  EXPECT_TRUE(form->DatabaseAvailable());
  EXPECT_EQ(form->ChecksFileName(), DirFile("checks.DBF"));
  EXPECT_TRUE(QFileInfo::exists(DirFile("checks.DBF")));
  EXPECT_TRUE(QFileInfo::exists(DirFile("checks.DBT")));
  EXPECT_EQ(form->SettingsFileName(), DirFile("payquill.ini"));
  CloseForm(*form);
  EXPECT_TRUE(QFileInfo::exists(DirFile("mainform.ini")));
  // The per-user folders must not even be created, which is stricter than finding them empty.
  EXPECT_FALSE(QFileInfo::exists(home_.Path(QStringLiteral(".local/share/Payquill"))));
  EXPECT_FALSE(QFileInfo::exists(home_.Path(QStringLiteral(".config/Payquill"))));
  // A complaint about the folder or the table would be recorded as a second box.
  EXPECT_TRUE(dialogs_.Shown().size() == 1u) << "only the exit question";
}

TEST_F(FolderChoiceTest, ReadOnlyProgramFolderKeepsTheUsersFilesInTheUsersFolders) {
  const QString data = home_.Path(QStringLiteral(".local/share/Payquill"));
  const QString config = home_.Path(QStringLiteral(".config/Payquill"));
  auto form = FormWithProgramFolder(false);
  EXPECT_TRUE(form->DatabaseAvailable());
  EXPECT_TRUE(form->Folders().perUser);
  EXPECT_EQ(form->ChecksFileName(), data + QStringLiteral("/checks.DBF"));
  EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/checks.DBF")));
  EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/checks.DBT")));
  EXPECT_EQ(form->SettingsFileName(), config + QStringLiteral("/payquill.ini"));
  EXPECT_EQ(form->Position1().IniFilePath(), config + QStringLiteral("/mainform.ini"));
  // The table is used: a check saved lands in the user's table.
  form->FirstEdit()->setText(QStringLiteral("Ada"));
  // setText clears a line edit's modified flag, so it is set by hand to make the text count as
  // typed.
  form->FirstEdit()->setModified(true);
  form->SaveCheckClick();
  EXPECT_EQ(form->Checks().RecCount(), 1);
  CloseForm(*form);
  EXPECT_TRUE(QFileInfo::exists(config + QStringLiteral("/payquill.ini")));
  EXPECT_TRUE(QFileInfo::exists(config + QStringLiteral("/mainform.ini")));
  // The folder can really be written in, so the absence of these files shows that the scripted
  // answer was obeyed, not that writing failed.
  for (const char* name : {"checks.DBF", "checks.DBT", "payquill.ini", "mainform.ini"}) {
    EXPECT_FALSE(QFileInfo::exists(DirFile(name))) << name;
  }
  EXPECT_TRUE(dialogs_.Shown().size() == 1u) << "only the exit question";
}

TEST_F(FolderChoiceTest, DatabaseFolderSettingOpensTheTableThere) {
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable program folder" : "read-only program folder");
    const QString settingsFolder =
        writable ? dir_.path() : home_.Path(QStringLiteral(".config/Payquill"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    // Both passes share dir_, so each has its own folder; otherwise the second could find the
    // table made by the first.
    const QString shared = dir_.filePath(writable ? QStringLiteral("share-a/checks")
                                                  : QStringLiteral("share-b/checks"));
    // The temporary QSettings is destroyed at the end of the statement, which puts the setting on
    // disk before the window starts and reads it.
    QSettings(settingsFolder + QStringLiteral("/payquill.ini"), QSettings::IniFormat)
        .setValue("Database/Folder", shared);
    auto form = FormWithProgramFolder(writable);
    EXPECT_TRUE(form->DatabaseAvailable());
    EXPECT_EQ(form->ChecksFileName(), shared + QStringLiteral("/checks.DBF"));
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/checks.DBF")));
    EXPECT_FALSE(QFileInfo::exists(DirFile("checks.DBF")));
    CloseForm(*form);
    // The setting is the user's: closing keeps it.
    EXPECT_EQ(QSettings(settingsFolder + QStringLiteral("/payquill.ini"), QSettings::IniFormat)
                  .value("Database/Folder")
                  .toString(),
              shared);
  }
}

TEST_F(FolderChoiceTest, TableThatCannotBeHadIsNamedAndTheProgramGoesOnWithoutIt) {
  ASSERT_TRUE(WriteFile(DirFile("a-file"), "x"));
  ASSERT_TRUE(QDir().mkpath(DirFile("broken")));
  ASSERT_TRUE(WriteFile(DirFile("broken/checks.DBF"), QByteArray(40, 'z')));
  struct Case {
    const char* name;
    QString folderSetting;
    // Only the start is compared. The first row pins the whole sentence with its reason, while the
    // other two stop at the colon and leave the reason open.
    std::string expectedStart;
  };
  const Case cases[] = {
      {"folder under a file", DirFile("a-file/checks"),
       "Payquill cannot create the folder " + DirFile("a-file/checks").toStdString() +
           " for its checks table: Not a directory."},
      // Not even root may create files in /proc.
      {"folder that takes no new file", QStringLiteral("/proc/self"),
       "Payquill cannot create its checks table checks.DBF in the folder /proc/self: "},
      {"table that is no table", DirFile("broken"),
       "Payquill cannot open its checks table " + DirFile("broken/checks.DBF").toStdString() +
           ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass ends with an exit question that is recorded too, so without clearing, the count of
    // one below would fail from the second row on.
    dialogs_.ClearShown();
    QSettings(DirFile("payquill.ini"), QSettings::IniFormat)
        .setValue("Database/Folder", c.folderSetting);
    auto form = StartForm();
    EXPECT_FALSE(form->DatabaseAvailable());
    EXPECT_FALSE(form->Checks().Active());
    // An assertion, not an expectation, because the next lines index the first box.
    ASSERT_EQ(dialogs_.Shown().size(), 1u);
    EXPECT_EQ(dialogs_.Shown()[0].kind, BoxKind::kError);
    const std::string& text = dialogs_.Shown()[0].text;
    EXPECT_EQ(text.substr(0, c.expectedStart.size()), c.expectedStart) << text;
    EXPECT_EQ(text.find("Error #"), std::string::npos) << text;
    EXPECT_NE(text.find("Checks can still be typed and printed"), std::string::npos) << text;
    // The database commands are greyed; typing and printing stay.
    for (QWidget* button : DatabaseButtons(*form)) {
      EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    for (QAction* action : DatabaseActions(*form)) {
      EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    }
    EXPECT_TRUE(form->PrintBtn()->isEnabled());
    EXPECT_TRUE(form->PrintCheck1()->isEnabled());
    TypeInto(*form, form->FirstEdit(), QStringLiteral("Ada"));
    EXPECT_EQ(form->FirstEdit()->text(), QStringLiteral("Ada"));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);  // Save's shortcut does nothing
    // Called directly, these handlers bypass the greyed buttons, so they must do nothing by
    // themselves: the box count stays at one and the typed name stays in place.
    form->SaveCheckClick();
    form->LoadCheckClick();
    form->ViewChecksClick();
    form->CheckNotesClick();
    EXPECT_EQ(dialogs_.Shown().size(), 1u);
    EXPECT_EQ(form->FirstEdit()->text(), QStringLiteral("Ada"));
    CloseForm(*form);
  }
  QFile::remove(DirFile("payquill.ini"));
}

TEST_F(FolderChoiceTest, AboutBoxSaysWhereTheChecksTableIs) {
  auto form = FormWithProgramFolder(false);
  const QString table = home_.Path(QStringLiteral(".local/share/Payquill/checks.DBF"));
  QString shownTip;
  QString shownText;
  // Queued before the trigger because the About box is modal: its own event loop runs this lambda,
  // and trigger() returns only after accept() has closed the box. The texts are copied out here,
  // while the box is known to exist.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shownTip = box->ChecksTableLabel()->toolTip();
    shownText = box->ChecksTableLabel()->text();
    EXPECT_TRUE(box->ChecksTableLabel()->isVisible());
    box->accept();
  });
  form->About1()->trigger();
  // The tooltip must hold the full path; the label is checked only at its two ends.
  EXPECT_EQ(shownTip, table);
  EXPECT_TRUE(shownText.startsWith(QStringLiteral("Checks table: "))) << shownText.toStdString();
  EXPECT_TRUE(shownText.endsWith(QStringLiteral("checks.DBF"))) << shownText.toStdString();
}

// The program itself, installed: prefix/bin/payquill with its help in prefix/share/payquill.
// Its first start makes the user's folders and the table in them, and --check-folders says
// where they are.
TEST(InstalledProgramTest, FirstStartMakesTheTableInTheUsersDataFolder) {
  QTemporaryDir root;
  QTemporaryDir home;
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/share/payquill")));
  const QString program = root.filePath(QStringLiteral("usr/bin/payquill"));
  // QFile::copy carries the permissions over, so the copy can be run, but it makes no folders,
  // hence the mkpath calls first.
  ASSERT_TRUE(QFile::copy(QStringLiteral(PAYQUILL_PROGRAM), program));
  ASSERT_TRUE(QFile::copy(QStringLiteral(PAYQUILL_HELP_FILE),
                          root.filePath(QStringLiteral("usr/share/payquill/quill.hlp"))));
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // These would take precedence over HOME and lead the child away from the scratch folder. Only
  // the child's environment is changed, so nothing has to be restored.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    env.remove(QString::fromLatin1(name));
  }
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(home.path());
  run.start(program, {QStringLiteral("--check-folders")});
  // Also false when the program could not be started at all, not only after the sixty seconds.
  ASSERT_TRUE(run.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const QString table = home.filePath(QStringLiteral(".local/share/Payquill/checks.DBF"));
  EXPECT_TRUE(QFileInfo::exists(table));
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share/Payquill/checks.DBT"))));
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".config/Payquill/payquill.ini"))));
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".config/Payquill/mainform.ini"))));
  // usr/bin is writable here, so it is the installed layout that sends the table to the user's
  // folder, as in the "installed, writable to root" row above.
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("usr/bin/checks.DBF"))));
  EXPECT_TRUE(out.contains(QStringLiteral("Checks table: ") + table)) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Help: ") + root.filePath("usr/share/payquill")))
      << out.toStdString();
}

TEST(InstalledProgramTest, VersionAndHelpAnswerWithoutAWindowSystem) {
  struct Case {
    const char* argument;
    const char* start;
  };
  // The newline closes the expected version, so a longer version that merely begins the same way
  // does not match.
  const Case cases[] = {{"--version", "payquill " PAYQUILL_VERSION "\n"},
                        {"--help", "usage: payquill"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt aborts when a GUI application is created with a platform it cannot load, so an exit code
    // of 0 shows that the answer was given before that point.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(PAYQUILL_PROGRAM), {QString::fromLatin1(c.argument)});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(run.readAllStandardOutput().startsWith(c.start));
  }
}

}  // namespace
}  // namespace payquill
