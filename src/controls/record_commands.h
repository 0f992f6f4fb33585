// What the grid and the navigator share: the confirmation box they ask before deleting or
// restoring a record, and the delete/restore toggle itself.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace payquill {

class TKsDataSet;

// A confirmation box with the buttons OK and Cancel; true when the user answers OK. Controls
// hold one so that the application (and tests) can put their own boxes in.
using TKsConfirm = std::function<bool(QWidget* parent, const QString& text)>;

// The platform's box: a question titled "Confirm" with OK and Cancel, Cancel the default.
bool DefaultKsConfirm(QWidget* parent, const QString& text);

inline constexpr const char* kDeleteQuestion = "Delete Record ?";
inline constexpr const char* kRestoreQuestion = "Restore Record ?";

// The delete button of a record: a record marked deleted is restored, any other record is
// marked deleted (an unsaved new record is dropped). When the matching confirmation flag is
// set, `confirm` is asked first ("Restore Record ?" / "Delete Record ?") and Cancel leaves
// everything as it was. Returns true when the data set was asked to delete or restore.
// REQUIRES: `dataSet` is open and holds at least one row.
bool ToggleDeleted(TKsDataSet& dataSet, bool confirmDelete, bool confirmRestore,
                   const TKsConfirm& confirm, QWidget* parent);

}  // namespace payquill
