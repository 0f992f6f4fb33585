// TNotesForm: the notes window. It shows and edits the free-text notes of the checks table's
// current record, with the payor's name and the check number below.
//
// Created hidden at start-up and shown modally (exec) by the Notes command. Save closes it
// with Accepted after the memo has stored its text into the record buffer (a new memo in the
// memo file); Cancel and the close box close it with Rejected and store nothing. Writing the
// record is the caller's (the table component's Replace under a record lock).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace payquill {

class Dialogs;
class TKsDbf;
class TKsMemo;

class TNotesForm : public QDialog {
  Q_OBJECT

 public:
  TNotesForm(QWidget* parent, TKsDbf& checks, Dialogs& dialogs);

  TKsMemo* Notes1() const { return notes1_; }
  QLabel* PayeeLbl() const { return payeeLbl_; }
  QLabel* ChecknumLbl() const { return checknumLbl_; }
  QPushButton* SaveBtn() const { return save_; }
  QPushButton* CancelBtn() const { return cancel_; }

  // Fills the labels from the current record and shows its notes.
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SaveClick();

  TKsDbf& checks_;
  Dialogs& dialogs_;
  TKsMemo* notes1_;
  QLabel* payeeLbl_;
  QLabel* checknumLbl_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace payquill
