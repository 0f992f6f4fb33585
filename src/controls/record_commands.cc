/*
 * Asks for confirmation if wanted, then flips a record between deleted and restored. A refusal
 * returns before the data set is touched.
 */
#include "controls/record_commands.h"

#include <QMessageBox>

#include "table/data_set.h"

namespace payquill {

bool DefaultKsConfirm(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                               QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) == QMessageBox::Ok;
}

bool ToggleDeleted(TKsDataSet& dataSet, bool confirmDelete, bool confirmRestore,
                   const TKsConfirm& confirm, QWidget* parent) {
  // The insert state is tested first, so a new record always takes the delete path and IsDeleted
  // is not asked about it.
  const bool restore = dataSet.State() != TKsDataSetState::tsInsert && dataSet.IsDeleted();
  const bool ask = restore ? confirmRestore : confirmDelete;
  if (ask) {
    const QString question = QString::fromLatin1(restore ? kRestoreQuestion : kDeleteQuestion);
    // Calling an empty std::function would throw, hence the default box.
    const bool ok = confirm ? confirm(parent, question) : DefaultKsConfirm(parent, question);
    if (!ok) return false;
  }
  if (restore) {
    dataSet.Restore();
  } else {
    dataSet.Delete();
  }
  return true;
}

}  // namespace payquill
