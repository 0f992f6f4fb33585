/*
 * Keeps a window's bounds in the Values group of an ini file through QSettings. Restore and Save
 * both ask IniFilePath for the file, so its folder and name must be set before either runs and
 * must match between runs. The dimension and position switches decide which keys each of them
 * touches.
 */
#include "app/position.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace payquill {
namespace {

// Tests the conversion, not the value, so a stored 0 or negative number counts while missing or
// non-numeric text gives the fallback.
int IntValue(const QSettings& ini, const QString& key, int fallback) {
  bool ok = false;
  const int value = ini.value(key).toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

// The owner needs its object name before this runs, as the name is read once. The default skips
// the checks in SetIniFileName: "NotesForm" gives "NotesForm.ini", 13 characters in mixed case.
TPosition::TPosition(QWidget* owner, QString programDir)
    : QObject(owner),
      owner_(owner),
      programDir_(std::move(programDir)),
      iniFileName_(owner->objectName() + QStringLiteral(".ini")) {}

void TPosition::SetIniFileName(const QString& name) {
  if (name == iniFileName_ || !name.endsWith(QStringLiteral(".ini"), Qt::CaseSensitive) ||
      name.size() > 12) {
    return;
  }
  iniFileName_ = name.toLower();
}

QString TPosition::IniFilePath() const {
  const QString dir = iniFileDirectory_ == TIniFileDirectory::ProgramDir
                          ? programDir_
                          : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(dir).filePath(iniFileName_);
}

void TPosition::Restore() {
  const QSettings ini(IniFilePath(), QSettings::IniFormat);
  if (saveDimension_) {
    owner_->resize(IntValue(ini, QStringLiteral("Values/Width"), owner_->width()),
                   owner_->height());
    owner_->resize(owner_->width(),
                   IntValue(ini, QStringLiteral("Values/Height"), owner_->height()));
  }
  // Must follow the resizing, because centring uses the new size: a 536 wide window on a 1920 wide
  // screen gets left = 692.
  if (savePosition_) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize();
    // Integer division rounds toward zero, as the centring always did.
    const int left =
        IntValue(ini, QStringLiteral("Values/Left"), (screenSize.width() - owner_->width()) / 2);
    const int top =
        IntValue(ini, QStringLiteral("Values/Top"), (screenSize.height() - owner_->height()) / 2);
    owner_->move(left, top);
  }
  // A window closed maximised comes back maximised, over the bounds it had before.
  if (saveDimension_ && ini.value(QStringLiteral("Values/Maximized")).toBool()) {
    owner_->setWindowState(owner_->windowState() | Qt::WindowMaximized);
  }
}

void TPosition::Save() const {
  QSettings ini(IniFilePath(), QSettings::IniFormat);
  // A maximised window keeps the bounds it had before, so that it can be made normal again.
  const bool maximized = owner_->isMaximized();
  const QRect normal = maximized && owner_->normalGeometry().isValid() ? owner_->normalGeometry()
                                                                       : owner_->geometry();
  // With a switch off, its keys already in the file stay as they were.
  if (saveDimension_) {
    ini.setValue(QStringLiteral("Values/Width"), normal.width());
    ini.setValue(QStringLiteral("Values/Height"), normal.height());
    ini.setValue(QStringLiteral("Values/Maximized"), maximized);
  }
  if (savePosition_) {
    // For a normal window x() and y() include the frame, matching what move() takes in Restore.
    ini.setValue(QStringLiteral("Values/Left"), maximized ? normal.x() : owner_->x());
    ini.setValue(QStringLiteral("Values/Top"), maximized ? normal.y() : owner_->y());
  }
  ini.sync();
}

}  // namespace payquill
