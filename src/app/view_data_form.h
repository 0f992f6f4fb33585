// TViewDataForm: the check browser. It lists the checks table in a grid with a navigator bar;
// records are edited in place, marked deleted and restored here, and the record that is
// current when the window closes is the table's current record (Load takes it).
//
// Created hidden at start-up and shown modally (exec) by the database commands, which set the
// caption first. OK, or a double click on a row, closes it with Accepted; the close box
// closes it with Rejected. However it closes, an edit still pending in the grid is posted
// first, as leaving the record would post it (a new row the user left untouched is dropped),
// so the record the caller reads is the one the table holds.
//
// Print hands the records selected in the grid (the current one, or several chosen with Ctrl
// and Shift) to PrintChecks, once the pending edit is posted.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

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

 private:
  Dialogs& dialogs_;
  QWidget* panel_ = nullptr;
  TKsGrid* grid_;
  TKsNavigator* navigator_;
  QWidget* ok_;
  QWidget* print_;
};

}  // namespace payquill
