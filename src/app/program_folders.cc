#include "app/program_folders.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "app/help_window.h"

namespace payquill {
namespace {

// The installation's share folder of the program, seen from its bin folder.
constexpr char kInstalledShareFolder[] = "../share/payquill";

QString HelpFileIn(const QString& folder) {
  return QDir(folder).filePath(QString::fromLatin1(kHelpFileName));
}

// The folder the help file of an installed copy is read from: the installation's share folder,
// else the first payquill/ folder of the system's data folders that holds it, else the
// installation's share folder all the same (Help then names the file it could not open).
QString InstalledHelpFolder(const QString& programFolder) {
  const QString share =
      QDir::cleanPath(QDir(programFolder).filePath(QString::fromLatin1(kInstalledShareFolder)));
  if (QFileInfo::exists(HelpFileIn(share))) return share;
  const QString found =
      QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                             QStringLiteral("payquill/") + QString::fromLatin1(kHelpFileName));
  return found.isEmpty() ? share : QFileInfo(found).absolutePath();
}

}  // namespace

bool IsInstalledProgramFolder(const QString& programFolder) {
  const QDir dir(programFolder);
  if (dir.dirName() != QStringLiteral("bin")) return false;
  if (QFileInfo::exists(HelpFileIn(programFolder))) return false;
  return QFileInfo::exists(HelpFileIn(dir.filePath(QString::fromLatin1(kInstalledShareFolder))));
}

bool IsWritableFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  return QFileInfo(folder).isDir() && ::access(path.constData(), W_OK | X_OK) == 0;
}

ProgramFolders ChooseProgramFolders(const QString& programFile, bool programFolderWritable) {
  ProgramFolders folders;
  folders.program = QFileInfo(programFile).absolutePath();
  if (programFolderWritable && !IsInstalledProgramFolder(folders.program)) {
    folders.config = folders.data = folders.help = folders.program;
    return folders;
  }
  folders.perUser = true;
  folders.config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  folders.data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  folders.help = InstalledHelpFolder(folders.program);
  return folders;
}

QString DatabaseFolder(const QSettings& settings, const QString& settingsFolder,
                       const QString& defaultFolder) {
  QString folder = settings.value(QStringLiteral("Database/Folder")).toString().trimmed();
  if (folder.isEmpty()) return QDir::cleanPath(QDir(defaultFolder).absolutePath());
  if (folder == QStringLiteral("~")) {
    folder = QDir::homePath();
  } else if (folder.startsWith(QStringLiteral("~/"))) {
    folder = QDir::homePath() + folder.mid(1);
  }
  return QDir::cleanPath(QDir(settingsFolder).absoluteFilePath(folder));
}

QString MakeFolder(const QString& folder) {
  std::error_code error;
  const std::filesystem::path path(QFile::encodeName(folder).toStdString());
  std::filesystem::create_directories(path, error);
  if (!error && !std::filesystem::is_directory(path, error) && !error) {
    // create_directories reports no error for a path that names an existing file.
    error = std::make_error_code(std::errc::not_a_directory);
  }
  return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

}  // namespace payquill
