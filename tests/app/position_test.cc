/*
 * Checks how TPosition names, places, writes and reads the ini file that keeps a widget's
 * geometry, and how ParseLibraryVersion packs version texts. The geometry tests go through a
 * temporary folder: a TPosition or a plain QSettings writes the values, then a TPosition given the
 * same folder and file name restores them to a fresh widget. Where a value is missing or
 * unreadable, the widget keeps its size or is centred on the primary screen.
 */
#include "app/position.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "app/common_controls.h"

namespace payquill {
namespace {

TEST(PositionTest, IniFileNameTakesOnlyShortLowerCaseIniNames) {
  struct Case {
    const char* name;
    const char* result;  // the name afterwards, starting from "mainform.ini"
  };
  const Case cases[] = {
      {"other.ini", "other.ini"},
      {"ABCDEFGH.ini", "abcdefgh.ini"},   // 12 characters, stored
                                          // in lower case
      {"abcdefghi.ini", "mainform.ini"},  // 13 characters
      {"mainform.INI", "mainform.ini"},   // the extension test is case-sensitive
      {"mainform.cfg", "mainform.ini"},
      {"mainform", "mainform.ini"},
      {"", "mainform.ini"},
      {"MainForm.ini", "mainform.ini"},
  };
  QWidget owner;
  owner.setObjectName(QStringLiteral("MainForm"));
  for (const Case& c : cases) {
    TPosition position(&owner, QStringLiteral("/tmp"));
    EXPECT_EQ(position.IniFileName(), QStringLiteral("MainForm.ini"));  // the owner's name
    // Sets a known name first, so a rejected name shows up as mainform.ini left in place.
    position.SetIniFileName(QStringLiteral("mainform.ini"));
    position.SetIniFileName(QString::fromLatin1(c.name));
    EXPECT_EQ(position.IniFileName(), QString::fromLatin1(c.result)) << c.name;
  }
}

TEST(PositionTest, IniFileLiesInTheProgramOrTheSettingsFolder) {
  QWidget owner;
  TPosition position(&owner, QStringLiteral("/opt/payquill"));
  position.SetIniFileName(QStringLiteral("mainform.ini"));
  EXPECT_EQ(position.IniFileDirectory(), TIniFileDirectory::ProgramDir);
  EXPECT_EQ(position.IniFilePath(), QStringLiteral("/opt/payquill/mainform.ini"));
  position.SetIniFileDirectory(TIniFileDirectory::WindowsDir);
  EXPECT_EQ(position.IniFilePath(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(QStringLiteral("mainform.ini")));
}

TEST(PositionTest, SavesAndRestoresOnlyWhatItIsAskedTo) {
  QTemporaryDir dir;
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  struct Case {
    bool dimension;
    bool position;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    // The folder is shared by the cases, so values left by an earlier one could upset the contains
    // checks below.
    QFile::remove(dir.filePath("w.ini"));
    QWidget saved;
    saved.setGeometry(11, 12, 301, 202);
    TPosition out(&saved, dir.path());
    out.SetIniFileName(QStringLiteral("w.ini"));
    out.SetSaveDimension(c.dimension);
    out.SetSavePosition(c.position);
    out.Save();
    QSettings ini(dir.filePath("w.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.contains("Values/Width"), c.dimension);
    EXPECT_EQ(ini.contains("Values/Height"), c.dimension);
    EXPECT_EQ(ini.contains("Values/Left"), c.position);
    EXPECT_EQ(ini.contains("Values/Top"), c.position);

    QWidget restored;
    // Differs from the saved 301 by 202, so a restored size can be told from a kept one.
    restored.resize(100, 80);
    TPosition in(&restored, dir.path());
    in.SetIniFileName(QStringLiteral("w.ini"));
    in.Restore();
    const QSize size = c.dimension ? QSize(301, 202) : QSize(100, 80);
    EXPECT_EQ(restored.size(), size);
    // Centring uses the size after restoring: on a 1024 by 768 screen, 301 by 202 lands at (361,
    // 283).
    const QPoint pos = c.position ? QPoint(11, 12)
                                  : QPoint((screen.width() - size.width()) / 2,
                                           (screen.height() - size.height()) / 2);
    EXPECT_EQ(restored.pos(), pos);
  }
}

TEST(PositionTest, UnreadableValuesFallBackToSizeAndCentre) {
  QTemporaryDir dir;
  {
    // The inner scope destroys the QSettings, which writes the file out before Restore reads it.
    QSettings ini(dir.filePath("w.ini"), QSettings::IniFormat);
    ini.setValue("Values/Width", "wide");
    ini.setValue("Values/Top", 7);
  }
  QWidget window;
  window.resize(200, 100);
  TPosition position(&window, dir.path());
  position.SetIniFileName(QStringLiteral("w.ini"));
  position.Restore();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(window.size(), QSize(200, 100));
  // Each coordinate falls back separately: Left is absent, so x is centred, while y takes the
  // stored 7.
  EXPECT_EQ(window.pos(), QPoint((screen.width() - 200) / 2, 7));
}

TEST(CommonControlsTest, VersionTextsParseToMajorAndMinor) {
  // Major goes in the high 16 bits and minor in the low 16, with later parts dropped. Minor is
  // read as a whole decimal number, so "4.70" gives 70, or 0x46.
  EXPECT_EQ(ParseLibraryVersion("6.4.2"), 0x00060004u);
  EXPECT_EQ(ParseLibraryVersion("4.70"), 0x00040046u);
  EXPECT_EQ(ParseLibraryVersion("5.15"), 0x0005000Fu);
  // Zero marks a text without two numeric parts, or a major such as 70000 that exceeds 16 bits.
  EXPECT_EQ(ParseLibraryVersion(""), 0u);
  EXPECT_EQ(ParseLibraryVersion("6"), 0u);
  EXPECT_EQ(ParseLibraryVersion("x.1"), 0u);
  EXPECT_EQ(ParseLibraryVersion("70000.1"), 0u);
  EXPECT_GT(CommonControlsVersion(), kOldestRefusedCommonControls);
}

}  // namespace
}  // namespace payquill
