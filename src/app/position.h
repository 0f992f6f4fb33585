// TPosition keeps a window's size and position in an ini file between runs:
//   [Values]
//   Width=536
//   Height=432
//   Left=372
//   Top=296
//   Maximized=false
// The owner restores the bounds once while it is being built (before its creation steps) and
// saves them when it closes. A window closed maximised is saved with the bounds it had before
// and comes back maximised. Values missing from the file leave the current size and centre
// the window on the primary screen.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace payquill {

enum class TIniFileDirectory {
  ProgramDir,  // the folder of the program file
  WindowsDir,  // the user's configuration folder (where the system keeps settings files)
};

class TPosition : public QObject {
  Q_OBJECT

 public:
  // `owner` is the window whose bounds are kept; `programDir` the folder of the program file.
  // The file name starts as the owner's object name + ".ini".
  TPosition(QWidget* owner, QString programDir);

  TIniFileDirectory IniFileDirectory() const { return iniFileDirectory_; }
  void SetIniFileDirectory(TIniFileDirectory directory) { iniFileDirectory_ = directory; }

  QString IniFileName() const { return iniFileName_; }
  // Takes `name` only when it differs from the current name, ends in exactly ".ini" (lower
  // case) and has at most 12 characters (an 8.3 name); stores it in lower case. Any other
  // name is ignored without a message.
  void SetIniFileName(const QString& name);

  bool SaveDimension() const { return saveDimension_; }
  void SetSaveDimension(bool on) { saveDimension_ = on; }
  bool SavePosition() const { return savePosition_; }
  void SetSavePosition(bool on) { savePosition_ = on; }

  // Full path of the ini file.
  QString IniFilePath() const;

  // Applies the saved bounds to the owner.
  void Restore();
  // Writes the owner's current bounds.
  void Save() const;

 private:
  QWidget* owner_;
  QString programDir_;
  TIniFileDirectory iniFileDirectory_ = TIniFileDirectory::ProgramDir;
  QString iniFileName_;
  bool saveDimension_ = true;
  bool savePosition_ = true;
};

}  // namespace payquill
