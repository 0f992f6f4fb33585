// TViewDataForm: the check browser. It lists the checks table in a grid with a navigator bar;
// records are edited in place, marked deleted and restored here, and the record that is
// current when the window closes is the table's current record (Load takes it).
//
// Created hidden at start-up and shown modally (exec) by the database commands, which set the
// caption first. OK, or a double click on a row, closes it with Accepted; Cancel, Escape and
// the close box close it with Rejected. However it closes, an edit still pending in the grid is
// posted first, as leaving the record would post it (a new row the user left untouched is dropped),
// so the record the caller reads is the one the table holds.
//
// Other programs may add records to the table while it is shown: the browser takes them in
// when it opens, when the user moves to the end (the table's count is read afresh there), and
// every kRefreshInterval while it is open and not editing (RefreshCount).
//
// Print hands the records selected in the grid (the current one, or several chosen with Ctrl
// and Shift) to PrintChecks, once the pending edit is posted.
#pragma once

#include <QDialog>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

namespace payquill {

class Dialogs;
class TKsDataSource;
class TKsGrid;
class TKsNavigator;

class TViewDataForm : public QDialog {
  Q_OBJECT

 public:
  // `checks` is the table the grid and the navigator show; the confirmations of deleting and
  // restoring go through `dialogs`.
  TViewDataForm(QWidget* parent, TKsDataSource* checks, Dialogs& dialogs);

  TKsGrid* KsGrid1() const { return grid_; }
  TKsNavigator* KsNavigator1() const { return navigator_; }
  QWidget* OkButton() const { return ok_; }
  QWidget* PrintButton() const { return print_; }
  QWidget* CancelButton() const { return cancel_; }
  // The timer that runs RefreshCount while the window is shown.
  QTimer* RefreshTimer() const { return refreshTimer_; }

  static constexpr std::chrono::milliseconds kRefreshInterval{2000};

  // Takes in the records other programs added since the grid last read the table: when the
  // table's record count changed and no edit is pending, the grid reads its rows again and
  // stays on the record it showed.
  void RefreshCount();

  // Prints the checks of the given record numbers; set by the window that owns the table.
  std::function<void(const std::vector<std::int32_t>& records)> PrintChecks;

  // The Print button: the selected records go to PrintChecks.
  void PrintBtnClick();

  // A double click on a grid row closes the window like OK.
  void KsGrid1DblClick();

  // Posts the grid's pending edit or insert (an untouched new row is cancelled). False when
  // posting raised an error, which has been shown; the record then stays in edit state.
  bool FinishPendingEdit();

  // Every way of closing goes through here: the pending edit is finished first, and the
  // window stays open when that failed.
  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Dialogs& dialogs_;
  QWidget* panel_ = nullptr;
  TKsGrid* grid_;
  TKsNavigator* navigator_;
  QWidget* ok_;
  QWidget* print_;
  QWidget* cancel_;
  QTimer* refreshTimer_;
  TKsDataSource* checks_;
  std::int32_t knownCount_ = -1;  // the record count the grid last showed
};

}  // namespace payquill
