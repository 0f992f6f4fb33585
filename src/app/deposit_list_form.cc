/*
 * Builds a modal dialog with two date fields and turns the button pressed into the dialog's
 * result. A change of either date runs RangeChanged, which decides whether the two output buttons
 * can be pressed. The dialog itself neither prints nor saves; it offers the result and, through
 * its accessors, the two dates.
 */
#include "app/deposit_list_form.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace payquill {

TDepositListForm::TDepositListForm(QWidget* parent, const QString& dateFormat, const QDate& today)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("DepositListForm"));
  setWindowTitle(QStringLiteral("Deposit List"));
  setModal(true);

  // Gives both fields the same setup. The date goes in with the constructor, ahead of the connect,
  // so setting it does not run RangeChanged while the other field and the buttons are still unset.
  const auto dateEdit = [&](const char* name) {
    auto* edit = new QDateEdit(today, this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(dateFormat);
    edit->setCalendarPopup(true);
    connect(edit, &QDateEdit::dateChanged, this, &TDepositListForm::RangeChanged);
    return edit;
  };
  from_ = dateEdit("FromDate");
  to_ = dateEdit("ToDate");
  from_->setToolTip(QStringLiteral("First check date on the list"));
  to_->setToolTip(QStringLiteral("Last check date on the list"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&From:"), from_);
  form->addRow(QStringLiteral("&To:"), to_);

  print_ = new QPushButton(QStringLiteral("&Print..."), this);
  print_->setObjectName(QStringLiteral("PrintBtn"));
  print_->setToolTip(QStringLiteral("Print the deposit list"));
  print_->setDefault(true);
  savePdf_ = new QPushButton(QStringLiteral("Save as P&DF..."), this);
  savePdf_->setObjectName(QStringLiteral("SavePdfBtn"));
  savePdf_->setToolTip(QStringLiteral("Save the deposit list as a PDF file"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  // done closes the dialog with the Choice as its result. reject, which closing the window also
  // leads to, gives 0, the value of kCancel.
  connect(print_, &QPushButton::clicked, this, [this] { done(kPrint); });
  connect(savePdf_, &QPushButton::clicked, this, [this] { done(kSavePdf); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(print_);
  buttons->addWidget(savePdf_);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral("The checks dated in this range, one line each, with "
                                          "their number and total:"),
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void TDepositListForm::RangeChanged() {
  // Equal dates count as forward, so a single day is a valid range and the buttons start out
  // enabled with both fields on today.
  const bool forward = from_->date() <= to_->date();
  print_->setEnabled(forward);
  savePdf_->setEnabled(forward);
}

}  // namespace payquill
