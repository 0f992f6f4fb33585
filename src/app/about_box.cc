/*
 * Builds a fixed-size dialog in its constructor, placing each child at absolute pixel positions,
 * and leaves the rest to two buttons. OK accepts the dialog; the other button runs
 * BrowseWebsiteClick, which hands the address to the supplied opener and reports a failure through
 * Dialogs. The children belong to the dialog through Qt's parent link, so nothing here deletes
 * them.
 */
#include "app/about_box.h"

#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/dialogs.h"
#include "app/glyphs.h"

namespace payquill {

// `dialogs` is kept as a reference, so it must outlive the box.
TAboutBox::TAboutBox(QWidget* parent, Dialogs& dialogs, std::function<bool(const QUrl&)> openUrl,
                     const QString& checksFileName)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs),
      openUrl_(std::move(openUrl)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      browseButton_(new QPushButton(QStringLiteral("&Browse Website"), this)),
      checksTable_(new QLabel(this)) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About Payquill"));
  setFixedSize(298, 213);

  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  icon->setGeometry(16, 16, 32, 32);

  auto* product = new QLabel(QStringLiteral("Payquill"), this);
  product->setObjectName(QStringLiteral("ProductName"));
  QFont productFont(QStringLiteral("Arial"));
  // A pixel size, unlike a point size, does not grow with the screen's DPI, so the text keeps
  // fitting its 20-pixel-high label.
  productFont.setPixelSize(16);
  productFont.setBold(true);
  product->setFont(productFont);
  product->setGeometry(64, 16, 210, 20);

  // The two literals are joined at compile time, so PAYQUILL_VERSION must be a string literal.
  auto* version = new QLabel(QStringLiteral("Version " PAYQUILL_VERSION), this);
  version->setObjectName(QStringLiteral("Version"));
  version->setGeometry(64, 40, 210, 16);

  auto* description = new QLabel(QStringLiteral("Telephone check drafting"), this);
  description->setGeometry(64, 58, 210, 16);

  // The maker's name in a large styled label: raised white letters on a deep blue band.
  auto* maker = new QLabel(QStringLiteral("Payquill Developers"), this);
  maker->setObjectName(QStringLiteral("MakerName"));
  maker->setAlignment(Qt::AlignCenter);
  maker->setStyleSheet(QStringLiteral(
      "QLabel { color: white; font-family: Arial; font-size: 22px; font-weight: bold;"
      " font-style: italic; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
      " stop:0 #000000, stop:1 #0000c0); border: 2px outset #4060c0; }"));
  maker->setGeometry(16, 88, 266, 56);

  // Where the checks table is, in the band between the maker's name and the buttons.
  checksTable_->setObjectName(QStringLiteral("ChecksTable"));
  QFont small = checksTable_->font();
  small.setPixelSize(11);
  checksTable_->setFont(small);
  checksTable_->setGeometry(16, 147, 266, 15);
  const QString shown = QDir::toNativeSeparators(checksFileName);
  const QString line = QStringLiteral("Checks table: ") + shown;
  // The prefix is measured together with the path, so a long line loses its middle but keeps the
  // prefix and the end of the file name. width() is the 266 set above; the geometry must come
  // first.
  checksTable_->setText(
      QFontMetrics(small).elidedText(line, Qt::ElideMiddle, checksTable_->width()));
  checksTable_->setToolTip(shown);
  checksTable_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  checksTable_->setVisible(!checksFileName.isEmpty());

  okButton_->setDefault(true);
  okButton_->setGeometry(40, 166, 89, 27);
  browseButton_->setGeometry(150, 166, 120, 27);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(browseButton_, &QPushButton::clicked, this, &TAboutBox::BrowseWebsiteClick);

  // Centres on the primary screen, not on the parent: on 1920 x 1080 the centre (959, 539) minus
  // (148, 106) puts the box at (811, 433). Without a screen the position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
}

void TAboutBox::BrowseWebsiteClick() {
  // An empty openUrl_ counts as a failed opening; testing it first matters because calling an
  // empty std::function throws.
  if (!openUrl_ || !openUrl_(QUrl(QString::fromLatin1(kMakerWebsite)))) {
    dialogs_.Information(this, QStringLiteral("Web Browser Program Not Found!"));
  }
}

}  // namespace payquill
