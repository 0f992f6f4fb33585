/*
 * Builds a row of tool buttons whose clicks all pass through BtnClick to the data set.
 * EnableButtons then works out afresh which buttons may act, and the nested link calls it too when
 * the data set changes by other means, so the bar keeps no state of its own about position or
 * editing.
 */
#include "controls/ks_navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "controls/navigator_glyphs.h"
#include "table/data_link.h"
#include "table/data_set.h"
#include "table/data_source.h"

namespace payquill {
namespace {

struct ButtonSpec {
  const char* name;
  const char* hint;
};

// The index in this table is the enumerator's value: entry 5, "Delete", belongs to nbDelete. The
// constructor casts the loop index to TKsNavigateBtn, so a changed order here or in the enum must
// be matched in the other, or a button shows the wrong name and hint for its action.
constexpr std::array<ButtonSpec, kNavigateButtonCount> kButtons{{
    {"First", "Go to first record"},
    {"Prior", "Go to prior record"},
    {"Next", "Go to next record"},
    {"Last", "Go to last record"},
    {"Insert", "Insert a record"},
    {"Delete", "Delete/Restore record"},
    {"Edit", "Edit record"},
    {"Post", "Save changes"},
    {"Cancel", "Cancel edit"},
    {"Refresh", "Refresh record"},
}};

}  // namespace

class TKsNavigator::Link final : public TKsDataLink {
 public:
  explicit Link(TKsNavigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_.EnableButtons(); }
  void DataSetChanged() override { navigator_.EnableButtons(); }
  void EditingChanged() override { navigator_.EnableButtons(); }

 private:
  TKsNavigator& navigator_;
};

TKsNavigator::TKsNavigator(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(*this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(kButtons[i].name));
    // The glyph is drawn; the name is the button's text for accessibility only.
    button->setText(QString::fromLatin1(kButtons[i].name));
    button->setIcon(NavigatorGlyph(static_cast<TKsNavigateBtn>(i)));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(QString::fromLatin1(kButtons[i].hint));
    // Without a focus policy a click leaves the keyboard focus in the control the user is working
    // in.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(button);
    buttons_[i] = button;
    // The index is captured by value because the handler runs long after the loop variable is
    // gone.
    connect(button, &QToolButton::clicked, this,
            [this, i] { BtnClick(static_cast<TKsNavigateBtn>(i)); });
  }
  EnableButtons();
}

// Detaches first, because the link's callbacks run EnableButtons, which needs buttons_ and the
// child widgets still alive.
TKsNavigator::~TKsNavigator() { link_->SetDataSource(nullptr); }

TKsDataSource* TKsNavigator::DataSource() const { return link_->DataSource(); }

void TKsNavigator::SetDataSource(TKsDataSource* source) {
  link_->SetDataSource(source);
  EnableButtons();
}

// On a middle record of a writable table, while browsing, everything but Post and Cancel is
// enabled. Once editing starts there, those two come on and Insert, Edit and Refresh go off, while
// Delete and the four moves stay available.
void TKsNavigator::EnableButtons() {
  TKsDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
  const auto set = [this](TKsNavigateBtn button, bool enabled) {
    Button(button)->setEnabled(enabled);
  };
  // Everything below dereferences dataSet, so a closed or absent one disables the whole bar and
  // ends here.
  if (dataSet == nullptr) {
    for (QToolButton* button : buttons_) button->setEnabled(false);
    return;
  }
  const bool editing =
      dataSet->State() == TKsDataSetState::tsEdit || dataSet->State() == TKsDataSetState::tsInsert;
  const bool writable = !link_->ReadOnly();
  const bool hasRows = dataSet->WindowCount() > 0;
  set(TKsNavigateBtn::nbFirst, !dataSet->Bof());
  set(TKsNavigateBtn::nbPrior, !dataSet->Bof());
  set(TKsNavigateBtn::nbNext, !dataSet->Eof());
  set(TKsNavigateBtn::nbLast, !dataSet->Eof());
  set(TKsNavigateBtn::nbInsert, writable && !editing);
  set(TKsNavigateBtn::nbDelete, writable && hasRows);
  set(TKsNavigateBtn::nbEdit, writable && !editing);
  set(TKsNavigateBtn::nbPost, editing);
  set(TKsNavigateBtn::nbCancel, editing);
  set(TKsNavigateBtn::nbRefresh, !editing);
}

// Callable from code as well as from a click, so the disabled look of a button is no guard here
// and the data set is checked again.
void TKsNavigator::BtnClick(TKsNavigateBtn button) {
  TKsDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
  if (dataSet == nullptr) return;
  switch (button) {
    case TKsNavigateBtn::nbFirst:
      dataSet->First();
      break;
    case TKsNavigateBtn::nbPrior:
      dataSet->Prior();
      break;
    case TKsNavigateBtn::nbNext:
      dataSet->Next();
      break;
    case TKsNavigateBtn::nbLast:
      dataSet->Last();
      break;
    case TKsNavigateBtn::nbInsert:
      dataSet->Insert();
      break;
    case TKsNavigateBtn::nbDelete:
      // ToggleDeleted requires at least one row, so an empty data set is left alone.
      if (dataSet->WindowCount() > 0) {
        ToggleDeleted(*dataSet, ConfirmDelete, ConfirmRestore, Confirm, this);
      }
      break;
    case TKsNavigateBtn::nbEdit:
      dataSet->Edit();
      break;
    case TKsNavigateBtn::nbPost:
      dataSet->Post();
      break;
    case TKsNavigateBtn::nbCancel:
      dataSet->Cancel();
      break;
    case TKsNavigateBtn::nbRefresh:
      dataSet->Refresh();
      break;
  }
  // Covers actions that may bring no notification, such as a delete the user declined.
  EnableButtons();
}

}  // namespace payquill
