// The help window: shows the program's help file (HTML) beside the program.
#pragma once

#include <QDialog>

class QTextBrowser;

namespace payquill {

// Name of the help file in the program's folder.
inline constexpr char kHelpFileName[] = "quill.hlp";

class THelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* parent);

  // Loads `path` and shows its contents from the top. False (and nothing shown) when the file
  // cannot be read.
  bool ShowContents(const QString& path);

  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace payquill
