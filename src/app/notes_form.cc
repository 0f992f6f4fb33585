#include "app/notes_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

#include "app/dialogs.h"
#include "controls/ks_memo.h"
#include "platform/cp437.h"
#include "table/ks_dbf.h"
#include "textutil/text_helpers.h"

namespace payquill {
namespace {

// A text field of the current record in the window's character set.
QString TableText(TKsDbf& table, const char* field) {
  return QString::fromStdString(platform::Cp437ToUtf8(table.GetCField(field)));
}

}  // namespace

TNotesForm::TNotesForm(QWidget* parent, TKsDbf& checks, Dialogs& dialogs)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      checks_(checks),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("NotesForm"));
  setWindowTitle(QStringLiteral("Check Notes"));
  setModal(true);
  resize(544, 410);
  move(158, 131);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setGeometry(12, 17, 513, 313);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  notes1_ = new TKsMemo(panel);
  notes1_->setObjectName(QStringLiteral("notes1"));
  notes1_->SetDataField("notes");
  notes1_->SetDataSource(&checks);
  panelLayout->addWidget(notes1_);

  payeeLbl_ = new QLabel(this);
  payeeLbl_->setObjectName(QStringLiteral("PayeeLbl"));
  payeeLbl_->move(24, 344);
  checknumLbl_ = new QLabel(this);
  checknumLbl_->setObjectName(QStringLiteral("ChecknumLbl"));
  checknumLbl_->move(24, 360);

  save_ = new QPushButton(QStringLiteral("&Save"), this);
  save_->setObjectName(QStringLiteral("SaveBtn"));
  save_->setToolTip(QStringLiteral("Saves notes to database"));
  save_->setGeometry(424, 344, 75, 25);
  save_->setAutoDefault(false);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  cancel_->setToolTip(QStringLiteral("Discard changes"));
  cancel_->setGeometry(336, 344, 75, 25);
  cancel_->setAutoDefault(false);
  // A click on Cancel must not take the focus from the memo: leaving the memo stores its
  // text, and Cancel stores nothing.
  cancel_->setFocusPolicy(Qt::TabFocus);
  connect(save_, &QPushButton::clicked, this, &TNotesForm::SaveClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TNotesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TNotesForm::FormShow() {
  const QString first = TableText(checks_, "pfirstname").trimmed();
  payeeLbl_->setText(QStringLiteral("Payor: ") + first + QLatin1Char(' ') +
                     TableText(checks_, "plastname"));
  payeeLbl_->adjustSize();
  checknumLbl_->setText(QStringLiteral("Check #: ") + TableText(checks_, "checknum"));
  checknumLbl_->adjustSize();
  notes1_->LoadMemo();
  notes1_->setFocus(Qt::OtherFocusReason);
}

void TNotesForm::SaveClick() {
  // The memo stores its text when it loses the focus; Alt+S does not move the focus, so the
  // text is stored here as well (storing twice is prevented by the memo).
  try {
    notes1_->StoreText();
  } catch (const std::exception& error) {
    notes1_->setFocus(Qt::OtherFocusReason);
    dialogs_.Error(this, QString::fromStdString(error.what()));
    return;
  }
  accept();
}

}  // namespace payquill
