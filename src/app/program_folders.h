// Where the program keeps its files.
//
// A copy run from a folder it may write in (a build folder, a portable copy on a stick) keeps
// everything beside its program file: the settings file, mainform.ini, the help file and the
// checks table. An installed copy, and a copy whose folder it may not write in, keeps each
// user's files in that user's own folders:
//
//   checks.DBF, checks.DBT       QStandardPaths::AppDataLocation    ~/.local/share/Payquill
//   payquill.ini, mainform.ini   QStandardPaths::AppConfigLocation  ~/.config/Payquill
//   quill.hlp                    <prefix>/share/payquill beside the program's bin folder, else
//                                payquill/ in the system's data folders
//
// A copy counts as installed when its folder is a bin folder whose installation holds the help
// file (../share/payquill/quill.hlp) and no help file lies beside the program: root may write
// in /usr/bin, but its checks do not belong there.
//
// The settings file may point the table elsewhere, for example at a folder on a file share that
// several workstations use:
//   [Database]
//   Folder=/srv/payquill
// A relative folder is taken from the settings file's folder; "~/" stands for the home folder.
#pragma once

#include <QString>

class QSettings;

namespace payquill {

struct ProgramFolders {
  QString program;  // the program file's folder
  QString config;   // the settings file and mainform.ini
  QString data;     // the checks table and its memo file, unless the settings say otherwise
  QString help;     // the help file
  bool perUser = false;
};

// True when a folder holding the program looks like the bin folder of an installation.
bool IsInstalledProgramFolder(const QString& programFolder);

// True when the process may create files in `folder` (it exists and is writable to us).
bool IsWritableFolder(const QString& folder);

// The folders of the program file `programFile` (an absolute path). `programFolderWritable`
// says whether the program's folder takes new files (IsWritableFolder in the program).
// REQUIRES: the application name is set (NameApplication), since the per-user folders carry it.
ProgramFolders ChooseProgramFolders(const QString& programFile, bool programFolderWritable);

// The folder of the checks table: [Database] Folder= of `settings` when it is set (relative to
// `settingsFolder`, "~/" expanded), else `defaultFolder`. The result is absolute and clean.
QString DatabaseFolder(const QSettings& settings, const QString& settingsFolder,
                       const QString& defaultFolder);

// Makes `folder` with its missing parents. Returns an empty string on success (also when it
// already existed), else the reason in the system's words ("Permission denied").
QString MakeFolder(const QString& folder);

}  // namespace payquill
