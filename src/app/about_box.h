// The about box: product name, version, maker, where the checks table is, and a button that
// opens the maker's web site.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

namespace payquill {

class Dialogs;

// The maker's web site that "&Browse Website" opens.
inline constexpr char kMakerWebsite[] = "https://payquill.example.org/";

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // `openUrl` asks the desktop to open a web address and says whether it could
  // (QDesktopServices::openUrl in the program). `checksFileName` is the full path of the
  // checks table, shown under the maker's name (shortened in the middle when long; the whole
  // path in its tool tip and selectable).
  TAboutBox(QWidget* parent, Dialogs& dialogs, std::function<bool(const QUrl&)> openUrl,
            const QString& checksFileName = {});

  QPushButton* OkButton() const { return okButton_; }
  QLabel* ChecksTableLabel() const { return checksTable_; }
  QPushButton* BrowseButton() const { return browseButton_; }

  // "&Browse Website": opens the maker's site; tells the user when no browser took it.
  void BrowseWebsiteClick();

 private:
  Dialogs& dialogs_;
  std::function<bool(const QUrl&)> openUrl_;
  QPushButton* okButton_;
  QPushButton* browseButton_;
  QLabel* checksTable_;
};

}  // namespace payquill
