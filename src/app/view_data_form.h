// TViewDataForm: the check browser. It lists the checks table in a grid with a navigator bar;
// records are edited in place, marked deleted and restored here, and the record that is
// current when the window closes is the table's current record (Load takes it).
//
// Created hidden at start-up and shown modally (exec) by the database commands, which set the
// caption first. OK, or a double click on a row, closes it with Accepted; the close box
// closes it with Rejected.
#pragma once

#include <QDialog>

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

  // A double click on a grid row closes the window like OK.
  void KsGrid1DblClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* panel_ = nullptr;
  TKsGrid* grid_;
  TKsNavigator* navigator_;
  QWidget* ok_;
};

}  // namespace payquill
