#include "app/view_data_form.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/dialogs.h"
#include "controls/ks_grid.h"
#include "controls/ks_navigator.h"
#include "table/data_link.h"
#include "table/data_set.h"
#include "table/data_source.h"

namespace payquill {
namespace {

// The browser's columns: field, title, title alignment, cell alignment, width (-1 default).
std::vector<TKsColumn> CheckColumns() {
  const auto column = [](const char* field, const char* title,
                         Qt::Alignment titleAlignment = Qt::AlignHCenter,
                         Qt::Alignment alignment = Qt::AlignLeft, int width = -1) {
    return TKsColumn{field, QString::fromLatin1(title), titleAlignment, alignment, width};
  };
  return {
      column("payee", "Payee", Qt::AlignHCenter, Qt::AlignHCenter),
      column("checknum", "Check #", Qt::AlignLeft),
      column("amtnumbers", "Amount", Qt::AlignLeft),
      column("chkdate", "Date"),
      column("acctnum", "Acct. Num"),
      column("abanum", "ABA Num"),
      column("bcity", "Bank City"),
      column("bstate", "Bank State"),
      column("bzip", "Bank Zip"),
      column("baddress", "Bank Address"),
      column("bname", "Bank Name"),
      column("pfirstname", "Payor First"),
      column("plastname", "Payor Last"),
      column("paddress", "Payor Address"),
      column("pcity", "Payor City"),
      column("pstate", "Payor State", Qt::AlignHCenter, Qt::AlignLeft, 70),
      column("pzip", "Payor Zip", Qt::AlignHCenter, Qt::AlignLeft, 69),
  };
}

}  // namespace

TViewDataForm::TViewDataForm(QWidget* parent, TKsDataSource* checks, Dialogs& dialogs)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      checks_(checks) {
  setObjectName(QStringLiteral("ViewDataForm"));
  setWindowTitle(QStringLiteral("View Check Database"));
  setModal(true);
  resize(544, 375);
  move(123, 139);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setGeometry(0, 0, 544, 297);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  grid_ = new TKsGrid(panel);
  grid_->setObjectName(QStringLiteral("KsGrid1"));
  panelLayout->addWidget(grid_);
  QFont titleFont(QStringLiteral("MS Sans Serif"));
  titleFont.setPixelSize(11);
  grid_->View()->horizontalHeader()->setFont(titleFont);
  grid_->Confirm = [&dialogs](QWidget* owner, const QString& text) {
    return dialogs.ConfirmOkCancel(owner, text);
  };
  grid_->SetColumns(CheckColumns());
  grid_->SetDataSource(checks);

  navigator_ = new TKsNavigator(this);
  navigator_->setObjectName(QStringLiteral("KsNavigator1"));
  navigator_->setGeometry(24, 312, 241, 25);
  navigator_->Confirm = grid_->Confirm;
  navigator_->SetDataSource(checks);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setGeometry(368, 312, 75, 25);
  ok->setDefault(false);
  ok->setAutoDefault(false);
  ok_ = ok;
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* print = new QPushButton(QStringLiteral("&Print"), this);
  print->setObjectName(QStringLiteral("PrintBtn"));
  print->setToolTip(QStringLiteral("Print the selected checks, one a page"));
  print->setGeometry(280, 312, 75, 25);
  print->setAutoDefault(false);
  print_ = print;
  connect(print, &QPushButton::clicked, this, &TViewDataForm::PrintBtnClick);

  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  cancel->setToolTip(QStringLiteral("Close without loading a check"));
  cancel->setGeometry(456, 312, 75, 25);
  cancel->setAutoDefault(false);
  cancel_ = cancel;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(kRefreshInterval);
  connect(refreshTimer_, &QTimer::timeout, this, &TViewDataForm::RefreshCount);
  connect(grid_, &TKsGrid::DblClick, this, &TViewDataForm::KsGrid1DblClick);
  panel_ = panel;
}

void TViewDataForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The panel is aligned to the top: the window's width, 297 pixels high.
  if (panel_ != nullptr) panel_->setGeometry(0, 0, width(), 297);
}

void TViewDataForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  knownCount_ = -1;  // whatever was added since the window was last shown is read now
  RefreshCount();
  refreshTimer_->start();
}

void TViewDataForm::hideEvent(QHideEvent* event) {
  refreshTimer_->stop();
  QDialog::hideEvent(event);
}

void TViewDataForm::RefreshCount() {
  TKsDataSet* dataSet = checks_ != nullptr ? checks_->DataSet() : nullptr;
  if (dataSet == nullptr || dataSet->State() != TKsDataSetState::tsBrowse) return;
  // The table's count is read from the file's size on a shared table, so this sees what
  // other programs appended.
  const std::int32_t count = dataSet->GetRecordCount();
  if (count == knownCount_) return;
  knownCount_ = count;
  // A grid that showed no row (the table was empty) starts from the first record: the table
  // cursor still stands at the end it had then, and a refresh would read nothing there.
  if (dataSet->WindowCount() == 0) {
    dataSet->First();
    return;
  }
  dataSet->Refresh();
  // Reading the rows moved the table cursor; the current record is the one the grid shows,
  // as Load takes it.
  dataSet->SyncCursor();
}

void TViewDataForm::KsGrid1DblClick() { done(QDialog::Accepted); }

void TViewDataForm::PrintBtnClick() {
  // What prints is what the table holds: a pending edit is posted first.
  if (!FinishPendingEdit() || !PrintChecks) return;
  PrintChecks(grid_->SelectedRecords());
}

bool TViewDataForm::FinishPendingEdit() {
  TKsDataLink& link = grid_->Link();
  TKsDataSet* dataSet = link.Active() ? link.DataSet() : nullptr;
  if (dataSet == nullptr) return true;
  try {
    grid_->CommitEditor();  // the open cell's text goes into its field
    const TKsDataSetState state = dataSet->State();
    if (state == TKsDataSetState::tsInsert && !dataSet->Modified()) {
      dataSet->Cancel();
    } else if (state == TKsDataSetState::tsEdit || state == TKsDataSetState::tsInsert) {
      // A refused record lock has been reported by the table; the record is then shown as
      // the table holds it.
      dataSet->Post();
    }
  } catch (const std::exception& error) {
    dialogs_.Error(this, QString::fromStdString(error.what()));
    return false;
  }
  return true;
}

void TViewDataForm::done(int result) {
  if (!FinishPendingEdit()) return;
  QDialog::done(result);
}

}  // namespace payquill
