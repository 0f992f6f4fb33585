// TKsNavigator: the bar of ten buttons that moves and edits a data source's data set:
// First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh. Each button shows its
// hint; buttons that cannot act in the data set's present state are disabled. Delete toggles:
// a record marked deleted is restored, any other record is marked (asking first while
// ConfirmDelete / ConfirmRestore are on).
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "controls/record_commands.h"

class QToolButton;

namespace payquill {

class TKsDataLink;
class TKsDataSource;

enum class TKsNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh,
};
inline constexpr int kNavigateButtonCount = 10;

class TKsNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit TKsNavigator(QWidget* parent = nullptr);
  ~TKsNavigator() override;

  TKsDataSource* DataSource() const;
  void SetDataSource(TKsDataSource* source);

  bool ConfirmDelete = true;
  bool ConfirmRestore = true;
  // The box asked before deleting and restoring; empty gives DefaultKsConfirm.
  TKsConfirm Confirm;

  QToolButton* Button(TKsNavigateBtn button) const { return buttons_[static_cast<int>(button)]; }
  // Does what pressing the button does.
  void BtnClick(TKsNavigateBtn button);

  // Sets each button's enabled state from the data set's state and position.
  void EnableButtons();

 private:
  class Link;
  std::unique_ptr<Link> link_;
  std::array<QToolButton*, kNavigateButtonCount> buttons_{};
};

}  // namespace payquill
