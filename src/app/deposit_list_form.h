// TDepositListForm: asks for the date range of the deposit list and whether to print it or
// save it as a PDF file.
#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QPushButton;

namespace payquill {

class TDepositListForm : public QDialog {
  Q_OBJECT

 public:
  // What the user chose; the dialog's result.
  enum Choice { kCancel = QDialog::Rejected, kPrint = 1, kSavePdf = 2 };

  // Both dates start at |today|; they show in |dateFormat| (a QDate format).
  TDepositListForm(QWidget* parent, const QString& dateFormat, const QDate& today);

  QDateEdit* FromDate() const { return from_; }
  QDateEdit* ToDate() const { return to_; }
  QPushButton* PrintButton() const { return print_; }
  QPushButton* SavePdfButton() const { return savePdf_; }

 private:
  // The range must run forward: the commands are off while the first date is after the last.
  void RangeChanged();

  QDateEdit* from_;
  QDateEdit* to_;
  QPushButton* print_;
  QPushButton* savePdf_;
};

}  // namespace payquill
