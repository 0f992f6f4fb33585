/*
 * Shows a window of a data set's records as a table and turns keys, mouse, wheel and scroll bar
 * into moves and edits of that data set. The data set's position rules: input moves it, and the
 * refresh that follows sets the model's rows, the view's current cell and the scroll bar from it.
 * Edits travel from the cell editor through the model into the field of the active record. A
 * choice of several records is kept apart by record number, so it does not depend on which rows
 * are in view. Rebind must be followed by RefreshRows.
 */
#include "controls/ks_grid.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>

#include "table/data_link.h"
#include "table/data_set.h"
#include "table/data_source.h"
#include "table/field.h"

namespace payquill {
namespace {

// Characters of the longest date text a date field shows (a four-digit year).
constexpr int kDateTextChars = 10;

// A number or date cell's editor takes only the characters the field's valid-character rule
// allows, whether typed or pasted; a text field's editor takes anything.
class FieldCharValidator final : public QValidator {
 public:
  FieldCharValidator(const TKsField& field, QObject* parent) : QValidator(parent), field_(field) {}
  // The answer is Invalid or Acceptable, never Intermediate: the characters alone are judged, so a
  // half-typed date passes here. The text is taken as UCS-4 so that a character outside the basic
  // plane is checked once and not as two surrogates.
  State validate(QString& input, int&) const override {
    for (const char32_t c : input.toUcs4()) {
      if (!field_.IsValidChar(c)) return Invalid;
    }
    return Acceptable;
  }

 private:
  const TKsField& field_;
};

}  // namespace

// --- The link: every notification of the data source ends in a refresh of the grid. ---
class TKsGrid::GridLink final : public TKsDataLink {
 public:
  explicit GridLink(TKsGrid& grid) : grid_(grid) {}

 protected:
  // The order matters: Rebind may reset the model to no rows, FitRowsToView tells the link how
  // many records to hold, and RefreshRows then brings in the rows there are.
  void ActiveChanged() override {
    grid_.selected_.clear();  // record numbers of another table, or of one packed since
    grid_.multiple_ = false;
    grid_.Rebind();
    grid_.FitRowsToView();
    grid_.RefreshRows();
  }
  void DataSetChanged() override { grid_.RefreshRows(); }
  void DataSetScrolled(std::int32_t) override { grid_.RefreshRows(); }
  // Unlike ActiveChanged this keeps the chosen records, since only the fields are bound again.
  void LayoutChanged() override {
    grid_.Rebind();
    grid_.RefreshRows();
  }
  void RecordChanged(TKsField* field) override { grid_.RefreshCell(field); }
  void EditingChanged() override { grid_.RefreshRows(); }
  // Text still in an open cell editor reaches its field through here, by way of the model's
  // setData.
  void UpdateData() override { grid_.CommitEditor(); }

 private:
  TKsGrid& grid_;
};

// --- The model: the link's rows, read through the data set's ActiveRecord. ---
class TKsGrid::GridModel final : public QAbstractTableModel {
 public:
  explicit GridModel(TKsGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

  int rowCount(const QModelIndex& parent) const override {
    // This is the count last announced to the view, not the link's present one. The two differ
    // between a change in the data set and the next SetRows, and Qt needs the count to change only
    // inside the begin and end calls.
    return parent.isValid() ? 0 : grid_.modelRows_;
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(grid_.fields_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!CheckIndex(index)) return {};
    const int row = index.row();
    const TKsColumn& column = grid_.columns_[index.column()];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return grid_.CellText(row, index.column());
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
      case Qt::FontRole:
        if (Deleted(row)) {
          QFont font = grid_.font();
          font.setStrikeOut(true);
          return font;
        }
        return {};
      case Qt::ForegroundRole:
        // The deleted colour is tested before the chosen one, so a deleted record in a multiple
        // choice keeps its greyed text on the highlighted background.
        if (Deleted(row)) return grid_.palette().brush(QPalette::Disabled, QPalette::Text);
        if (grid_.multiple_ && grid_.RowSelected(row)) {
          return grid_.palette().brush(QPalette::HighlightedText);
        }
        return {};
      case Qt::BackgroundRole:
        // Only a multiple choice is painted here; a single one is already visible as the view's
        // current cell.
        if (grid_.multiple_ && grid_.RowSelected(row)) {
          return grid_.palette().brush(QPalette::Highlight);
        }
        return {};
      default:
        return {};
    }
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!CheckIndex(index) || role != Qt::EditRole) return false;
    TKsField* field = grid_.fields_[index.column()];
    // A field writes into the active record, so a value for another row would land in the wrong
    // record. Such a value is refused.
    if (field == nullptr || index.row() != grid_.link_->ActiveRecord()) return false;
    // The record must be in edit state before the field is set; when Edit is refused, the cell
    // keeps its stored value.
    if (!grid_.link_->Editing() && !grid_.link_->Edit()) return false;
    const std::string text = value.toString().toStdString();
    if (text == field->GetAsText()) return true;  // an unchanged cell does not modify the record
    field->SetAsText(text);
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!CheckIndex(index)) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TKsField* field = grid_.fields_[index.column()];
    if (field != nullptr && field->FieldType() != 'M' && !grid_.link_->ReadOnly()) {
      flags |= Qt::ItemIsEditable;
    }
    return flags;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal) {
      if (section < 0 || section >= static_cast<int>(grid_.columns_.size())) return {};
      const TKsColumn& column = grid_.columns_[section];
      if (role == Qt::DisplayRole) {
        return column.title.isEmpty() ? QString::fromStdString(column.fieldName) : column.title;
      }
      if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column.titleAlignment | Qt::AlignVCenter);
      }
      return {};
    }
    if (role != Qt::DisplayRole) return {};
    // The row indicator: the current row shows the state, other rows show a deleted mark.
    if (section == grid_.link_->ActiveRecord()) {
      switch (grid_.link_->DataSource()->State()) {
        case TKsDataSetState::tsEdit:
          return QStringLiteral("I");
        case TKsDataSetState::tsInsert:
          return QStringLiteral("*");
        default:
          return QStringLiteral("\u25B6");
      }
    }
    return Deleted(section) ? QStringLiteral("\u00D7") : QString();
  }

  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  // Rows are added or taken away at the end, whichever records they show: from 5 to 8 announces
  // rows 5 to 7 as new. Unlike a reset this leaves the view's current cell in place where its row
  // remains. The contents are stale until AllChanged follows, as in RefreshRows.
  void SetRows(int rows) {
    const int old = grid_.modelRows_;
    if (rows > old) {
      beginInsertRows({}, old, rows - 1);
      grid_.modelRows_ = rows;
      endInsertRows();
    } else if (rows < old) {
      beginRemoveRows({}, rows, old - 1);
      grid_.modelRows_ = rows;
      endRemoveRows();
    }
  }
  void AllChanged() {
    // Without rows or columns the corner indexes would be invalid, so nothing is announced.
    if (grid_.modelRows_ > 0 && !grid_.fields_.empty()) {
      Q_EMIT dataChanged(index(0, 0),
                         index(grid_.modelRows_ - 1, static_cast<int>(grid_.fields_.size()) - 1));
    }
    if (grid_.modelRows_ > 0) Q_EMIT headerDataChanged(Qt::Vertical, 0, grid_.modelRows_ - 1);
  }
  void CellChanged(int row, int column) {
    const QModelIndex cell = index(row, column);
    Q_EMIT dataChanged(cell, cell);
  }

 private:
  // Bounding the column by fields_ also covers columns_, because Rebind gives both the same
  // length.
  bool CheckIndex(const QModelIndex& index) const {
    return index.isValid() && index.row() < grid_.modelRows_ &&
           index.column() < static_cast<int>(grid_.fields_.size());
  }
  bool Deleted(int row) const {
    const TKsDataSet* dataSet = grid_.ActiveDataSet();
    // Grid rows count from the link's first record, while the data set counts from the start of
    // its own buffers; FirstRecord converts one into the other.
    return dataSet != nullptr && dataSet->IsDeletedAt(grid_.link_->FirstRecord() + row);
  }

  TKsGrid& grid_;
};

// --- The cell editor's delegate: remembers the open editor so that a post can store it. ---
class TKsGrid::GridDelegate final : public QStyledItemDelegate {
 public:
  explicit GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      if (TKsField* field = grid()->ColumnField(index.column()); field != nullptr) {
        // The limit is at least 1, since a maximum length of 0 would let nothing be typed. A date
        // gets 10 characters whatever the field's width, to match its longest text.
        line->setMaxLength(field->FieldType() == 'D' ? 10 : std::max<int>(field->Width(), 1));
        const char type = field->FieldType();
        if (type == 'N' || type == 'F' || type == 'D') {
          // The line editor owns the validator, so both go together.
          line->setValidator(new FieldCharValidator(*field, line));
        }
      }
    }
    editor_ = editor;
    return editor;
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // The comparison keeps a newer editor remembered when an older one is destroyed after it was
    // opened.
    if (editor == editor_) editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  QWidget* OpenEditor() const { return editor_; }

 private:
  // The cast relies on the grid being passed as the delegate's parent in the TKsGrid constructor.
  TKsGrid* grid() const { return static_cast<TKsGrid*>(parent()); }
  // It is mutable because Qt declares createEditor and destroyEditor const, and a QPointer so that
  // it turns null if the editor is deleted some other way.
  mutable QPointer<QWidget> editor_;
};

// --- The view: the grid's keys, wheel and double click come first. ---
class TKsGrid::GridView final : public QTableView {
 public:
  explicit GridView(TKsGrid& grid) : QTableView(&grid), grid_(grid) {}

  // commitData must come first, as it reads the text from the editor and hands it to setData.
  // NoHint keeps Qt from opening an editor in the next cell afterwards.
  void Commit() {
    QWidget* editor = grid_.delegate_->OpenEditor();
    if (editor == nullptr) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  // Closes the editor without commitData, so the typed text is given up and the field keeps its
  // value.
  void Drop() {
    QWidget* editor = grid_.delegate_->OpenEditor();
    if (editor != nullptr) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The grid's keys are taken first because Qt would move its own current cell within the
    // visible rows, while the grid has to move through the whole table.
    if (grid_.HandleKey(event->key(), event->modifiers())) {
      event->accept();
      return;
    }
    QTableView::keyPressEvent(event);
  }
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // Qt calls edit for triggers that are not enabled as well. Only a wanted trigger on an
    // editable cell may put the record into edit state, or merely moving about would start edits.
    // If the edit is refused, no editor opens.
    const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (wanted && index.isValid() && (model()->flags(index) & Qt::ItemIsEditable) &&
        !grid_.StartEditing()) {
      return false;
    }
    return QTableView::edit(index, trigger, event);
  }
  void wheelEvent(QWheelEvent* event) override {
    TKsDataSet* dataSet = grid_.ActiveDataSet();
    // One wheel notch is 120 units and moves three records: a delta of 240 gives 2 notches and
    // MoveBy(-6), towards the start. A delta below 120 in size rounds to 0 and moves nothing.
    const int notches = event->angleDelta().y() / 120;
    if (dataSet != nullptr && notches != 0) dataSet->MoveBy(-notches * 3);
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
      // This must come before the base class handles the press, which moves the current record.
      // Choose needs the record that was current before the click, to start a range from it or to
      // include it in a Ctrl choice.
      grid_.Choose(grid_.RowRecord(index.row()), event->modifiers());
    }
    // Qt's own selection is the current cell only; Ctrl must not take that away.
    QMouseEvent plain(event->type(), event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers() & ~(Qt::ControlModifier | Qt::ShiftModifier));
    QTableView::mousePressEvent(&plain);
    event->setAccepted(plain.isAccepted());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTableView::mouseDoubleClickEvent(event);
    if (indexAt(event->position().toPoint()).isValid()) Q_EMIT grid_.DblClick();
  }
  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    grid_.FitRowsToView();
  }
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    QTableView::currentChanged(current, previous);
    // Moves between columns stay within the view; only a change of row concerns the data set.
    if (current.isValid() && current.row() != previous.row())
      grid_.CurrentCellChanged(current.row());
  }

 private:
  TKsGrid& grid_;
};

// --- The grid ---

TKsGrid::TKsGrid(QWidget* parent) : QWidget(parent), link_(std::make_unique<GridLink>(*this)) {
  model_ = new GridModel(*this);
  view_ = new GridView(*this);
  delegate_ = new GridDelegate(this);
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  view_->setObjectName(QStringLiteral("GridView"));
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  // The view holds just the rows that fit, so its own bar could not stand for the table.
  // scrollBar_ does that, with a range taken from the record count.
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // Double click is left out of the triggers: it is reported through DblClick and opens no editor.
  view_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  view_->setTabKeyNavigation(true);
  view_->setShowGrid(true);
  view_->setWordWrap(false);
  // FitRowsToView divides by a single row height, so rows must not be resized one by one.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  view_->verticalHeader()->setFixedWidth(14);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->setSectionsMovable(false);
  view_->horizontalHeader()->setHighlightSections(false);
  setFocusProxy(view_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_, 1);
  layout->addWidget(scrollBar_);
  scrollBar_->setRange(0, 0);
  connect(scrollBar_, &QScrollBar::actionTriggered, this, &TKsGrid::ScrollAction);
}

TKsGrid::~TKsGrid() {
  // The link is detached while the view and the model still exist, so that a notification raised
  // by this finds them.
  link_->SetDataSource(nullptr);
  // The view asks the model (which reads this grid's members) while it goes: it goes first.
  delete view_;
}

TKsDataSource* TKsGrid::DataSource() const { return link_->DataSource(); }

void TKsGrid::SetDataSource(TKsDataSource* source) {
  link_->SetDataSource(source);
  Rebind();
  FitRowsToView();
  RefreshRows();
}

TKsDataLink& TKsGrid::Link() const { return *link_; }
QTableView* TKsGrid::View() const { return view_; }

void TKsGrid::SetColumns(std::vector<TKsColumn> columns) {
  columns_ = std::move(columns);
  // An empty list returns the grid to one column for each field of the data set, which Rebind then
  // fills in.
  explicitColumns_ = !columns_.empty();
  Rebind();
  RefreshRows();
}

TKsField* TKsGrid::ColumnField(int column) const {
  if (column < 0 || column >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[column];
}

TKsDataSet* TKsGrid::ActiveDataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

// This is the room the link has, not the records in it: a window with room for 12 rows on a table
// of 5 records gives 12 here and 5 from RowCount.
int TKsGrid::VisibleRowCount() const { return link_->BufferCount(); }

int TKsGrid::RowCount() const { return link_->Active() ? link_->RecordCount() : 0; }

QString TKsGrid::CellText(int row, int column) const {
  TKsField* field = ColumnField(column);
  if (field == nullptr || row < 0 || row >= RowCount()) return {};
  // The field reads the active record buffer: point it at the row for the moment.
  const std::int32_t active = link_->ActiveRecord();
  link_->SetActiveRecord(row);
  // The text is copied out before the active record is put back, because the field would read the
  // other row after that.
  const std::string text = field->GetAsText();
  link_->SetActiveRecord(active);
  return QString::fromStdString(text);
}

// Pairs each column with its field by name. A column without a match, or without an active data
// set, gets a null entry and not a gap, so columns_ and fields_ stay index for index the same.
void TKsGrid::Rebind() {
  TKsDataSet* dataSet = ActiveDataSet();
  const int oldColumns = static_cast<int>(fields_.size());
  if (!explicitColumns_) {
    columns_.clear();
    if (dataSet != nullptr) {
      for (std::int32_t i = 0; i < dataSet->FieldCount(); ++i) {
        TKsColumn column;
        column.fieldName = dataSet->Fields(i)->FieldName();
        columns_.push_back(column);
      }
    }
  }
  std::vector<TKsField*> fields;
  for (const TKsColumn& column : columns_) {
    fields.push_back(dataSet != nullptr ? dataSet->FindField(column.fieldName) : nullptr);
  }
  // With the same fields in the same places a repaint is enough. Skipping the reset keeps an open
  // editor and the column widths the user has dragged.
  if (fields == fields_ && oldColumns == static_cast<int>(columns_.size())) {
    model_->AllChanged();
    return;
  }
  // The open editor belongs to a cell index that the reset makes invalid, so it is closed first.
  view_->Drop();
  model_->BeginReset();
  fields_ = std::move(fields);
  // The rows are gone until RefreshRows sets them, so each caller runs it after Rebind.
  modelRows_ = 0;
  model_->EndReset();
  // Column widths: the given width, or room for the field's display width and the title.
  const QFontMetrics cells(view_->font());
  const QFontMetrics titles(view_->horizontalHeader()->font());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    int width = columns_[i].width;
    if (width < 0) {
      const TKsField* field = fields_[i];
      int chars = field == nullptr            ? 10
                  : field->DisplayWidth() > 0 ? field->DisplayWidth()
                                              : field->DefaultDisplayWidth();
      // A date field is 8 bytes in the record, but its text has room for a four-digit year
      // ("12/15/2026", the century setting decides): the column takes the longer text.
      if (field != nullptr && field->FieldType() == 'D' && field->DisplayWidth() <= 0) {
        chars = std::max(chars, kDateTextChars);
      }
      const QString title =
          model_->headerData(static_cast<int>(i), Qt::Horizontal, Qt::DisplayRole).toString();
      // With a digit 6 pixels wide, 10 characters and a title of 40 pixels, this gives max(60, 40)
      // + 8 = 68.
      width = std::max(cells.horizontalAdvance(QLatin1Char('0')) * chars,
                       titles.horizontalAdvance(title)) +
              8;
    }
    view_->setColumnWidth(static_cast<int>(i), width);
  }
}

void TKsGrid::FitRowsToView() {
  const int rowHeight = std::max(1, view_->verticalHeader()->defaultSectionSize());
  // Only whole rows count: a viewport of 205 pixels with rows of 20 gives 10. The minimum of 1
  // leaves the link a record to hold even while the view has no height.
  const int rows = std::max(1, view_->viewport()->height() / rowHeight);
  // An unchanged count ends here, so that a resize which alters nothing does not disturb the link.
  if (rows == link_->BufferCount()) return;
  link_->SetBufferCount(rows);
  if (link_->Active()) RefreshRows();
}

void TKsGrid::RefreshRows() {
  // The row count has to be set first, since AllChanged and SyncCurrentCell both work within
  // modelRows_.
  model_->SetRows(RowCount());
  model_->AllChanged();
  SyncCurrentCell();
  SyncScrollBar();
}

void TKsGrid::RefreshCell(TKsField* field) {
  if (!link_->Active()) return;
  const int row = link_->ActiveRecord();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // A null field stands for the whole record: every cell of the active row is repainted.
    if (field == nullptr || fields_[i] == field) model_->CellChanged(row, static_cast<int>(i));
  }
}

void TKsGrid::SyncCurrentCell() {
  if (modelRows_ == 0 || fields_.empty()) return;
  const int row = std::clamp<int>(link_->ActiveRecord(), 0, modelRows_ - 1);
  const QModelIndex current = view_->currentIndex();
  const int column = current.isValid() ? current.column() : 0;
  if (current.row() == row && current.isValid()) return;
  // setCurrentIndex comes back through currentChanged. The flag makes CurrentCellChanged ignore
  // it, or the grid's own correction would be taken for a move by the user.
  syncing_ = true;
  view_->setCurrentIndex(model_->index(row, column));
  syncing_ = false;
}

void TKsGrid::SyncScrollBar() {
  const QSignalBlocker block(scrollBar_);
  TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr || dataSet->WindowCount() == 0) {
    scrollBar_->setRange(0, 0);
    return;
  }
  // The thumb stands at the active record's number; a new record at the end stands last.
  const std::int32_t count = std::max<std::int32_t>(1, dataSet->GetRecordCount());
  // Records count from 1 and the bar from 0: with 50 records the range is 0 to 49, and record 12
  // stands at 11.
  scrollBar_->setRange(0, count - 1);
  scrollBar_->setPageStep(std::max(1, VisibleRowCount()));
  const std::uint8_t* active = dataSet->ActiveBuffer();
  std::int32_t position = count - 1;
  // A record with a position flag other than 0 gets no number from its bookmark, so the thumb
  // keeps the last position.
  if (active != nullptr && dataSet->PositionFlagOf(active) == 0) {
    position = std::clamp<std::int32_t>(dataSet->BookmarkOf(active) - 1, 0, count - 1);
  }
  scrollBar_->setValue(position);
}

void TKsGrid::CurrentCellChanged(int row) {
  if (syncing_) return;
  TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr) return;
  // With the active record in row 2 and the new cell in row 5, the data set moves by 3.
  const int distance = row - link_->ActiveRecord();
  if (distance != 0) dataSet->MoveBy(distance);
  // The move may end elsewhere than asked, so the view's cell is set again from the record that is
  // active now.
  SyncCurrentCell();
}

void TKsGrid::ScrollAction(int action) {
  TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr) return;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      dataSet->Next();
      break;
    case QAbstractSlider::SliderSingleStepSub:
      dataSet->Prior();
      break;
    case QAbstractSlider::SliderPageStepAdd:
      dataSet->MoveBy(VisibleRowCount());
      break;
    case QAbstractSlider::SliderPageStepSub:
      dataSet->MoveBy(-VisibleRowCount());
      break;
    case QAbstractSlider::SliderToMinimum:
      dataSet->First();
      break;
    case QAbstractSlider::SliderToMaximum:
      dataSet->Last();
      break;
    case QAbstractSlider::SliderMove:
      JumpToRecord(scrollBar_->sliderPosition() + 1);
      break;
    default:
      break;
  }
  // The slider applies its own idea of the new position after this; put ours in its place.
  SyncScrollBar();
  if (action != QAbstractSlider::SliderMove) scrollBar_->setSliderPosition(scrollBar_->value());
}

void TKsGrid::JumpToRecord(int recordNumber) {
  TKsDataSet* dataSet = ActiveDataSet();
  // If the data set does not reach browse mode, the jump is given up and ScrollAction puts the
  // thumb back.
  if (dataSet == nullptr || !dataSet->CheckBrowseMode()) return;
  TKsDataSource* source = link_->DataSource();
  std::int32_t bookmark = recordNumber;
  if (bookmark <= 1) {
    dataSet->First();
  } else if (bookmark >= dataSet->GetRecordCount()) {
    dataSet->Last();
  } else if (source->SetToBookmark(bookmark) == 0) {
    // The table cursor stands on the record; the window is rebuilt around it.
    source->SyncFromTable();
  }
}

bool TKsGrid::StartEditing() {
  if (!link_->Active()) return false;
  return link_->Editing() || link_->Edit();
}

void TKsGrid::CommitEditor() { view_->Commit(); }

void TKsGrid::DeleteOrRestore() {
  TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr || dataSet->WindowCount() == 0 || link_->ReadOnly()) return;
  // Text in an open cell is dropped, not stored, before the mark is toggled.
  view_->Drop();
  ToggleDeleted(*dataSet, ConfirmDelete, ConfirmRestore, Confirm, this);
}

// Returns 0 where there is no record number: outside the rows, or for a buffer with a position
// flag. Callers test for a value above 0 before using it.
std::int32_t TKsGrid::RowRecord(int row) const {
  const TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr || row < 0 || row >= RowCount()) return 0;
  const std::uint8_t* buffer = dataSet->Buffers(link_->FirstRecord() + row);
  if (buffer == nullptr || dataSet->PositionFlagOf(buffer) != 0) return 0;
  return dataSet->BookmarkOf(buffer);
}

std::int32_t TKsGrid::CurrentRecordNumber() const {
  if (!link_->Active() || RowCount() == 0) return 0;
  return RowRecord(link_->ActiveRecord());
}

bool TKsGrid::RowSelected(int row) const {
  const std::int32_t record = RowRecord(row);
  if (record <= 0) return false;
  if (!multiple_) return record == CurrentRecordNumber();
  return selected_.count(record) > 0;
}

std::vector<std::int32_t> TKsGrid::SelectedRecords() const {
  // A multiple choice may be empty, as when Ctrl and a click take away its last record. It then
  // stays empty and does not fall back to the current record.
  if (multiple_) return {selected_.begin(), selected_.end()};
  const std::int32_t current = CurrentRecordNumber();
  if (current <= 0) return {};
  return {current};
}

void TKsGrid::SelectAll() {
  TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr) return;
  selected_.clear();
  // The choice runs over all record numbers in the table, not just the rows in view, and includes
  // records marked deleted.
  for (std::int32_t record = 1; record <= dataSet->GetRecordCount(); ++record) {
    selected_.insert(record);
  }
  multiple_ = true;
  model_->AllChanged();
}

void TKsGrid::Choose(std::int32_t record, Qt::KeyboardModifiers modifiers) {
  const std::int32_t current = CurrentRecordNumber();
  if (modifiers & Qt::ShiftModifier) {
    // The anchor stays where it is, so further Shift choices start from the same record: with the
    // anchor at 5, choosing 8 gives 5 to 8, and choosing 3 next gives 3 to 5. Each range replaces
    // the one before.
    const std::int32_t from = anchor_ > 0 ? anchor_ : current;
    if (from > 0 && record > 0) {
      selected_.clear();
      for (std::int32_t r = std::min(from, record); r <= std::max(from, record); ++r) {
        selected_.insert(r);
      }
      multiple_ = true;
    }
  } else if (modifiers & Qt::ControlModifier) {
    // The first Ctrl click turns the single choice into a multiple one that includes the current
    // record: on record 4, a click on 7 gives 4 and 7.
    if (!multiple_) {
      selected_.clear();
      if (current > 0) selected_.insert(current);
      multiple_ = true;
    }
    // erase returns 0 when the record was not chosen, and only then is it inserted; a second click
    // on 7 thus leaves 4 alone.
    if (record > 0 && !selected_.erase(record)) selected_.insert(record);
    anchor_ = record;
  } else {
    selected_.clear();
    multiple_ = false;
    anchor_ = record;
  }
  model_->AllChanged();
}

bool TKsGrid::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (ActiveDataSet() == nullptr) return false;
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (key == Qt::Key_A && ctrl) {
    SelectAll();
    return true;
  }
  const bool handled = HandleGridKey(key, modifiers);
  // A move chooses the record it moves to.
  const bool move = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                    key == Qt::Key_PageDown ||
                    (ctrl && (key == Qt::Key_Home || key == Qt::Key_End));
  // This runs after the move, so the current record is the new one. Only Shift is passed on: Ctrl
  // belongs to the key in Ctrl+Home and must not toggle the record there.
  if (handled && move) Choose(CurrentRecordNumber(), modifiers & Qt::ShiftModifier);
  return handled;
}

bool TKsGrid::HandleGridKey(int key, Qt::KeyboardModifiers modifiers) {
  TKsDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr) return false;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const TKsDataSetState state = dataSet->State();
  switch (key) {
    case Qt::Key_Up:
      // A new row that was never filled in is cancelled, so that moving up from it leaves no empty
      // record behind.
      if (state == TKsDataSetState::tsInsert && !dataSet->Modified()) {
        view_->Drop();
        dataSet->Cancel();
      } else {
        dataSet->Prior();
      }
      return true;
    case Qt::Key_Down:
      // On an untouched new row Down does nothing; going on would reach the end and append again.
      if (state == TKsDataSetState::tsInsert && !dataSet->Modified()) return true;
      dataSet->Next();
      // Down past the last record opens a new one, unless the link is read-only.
      if (dataSet->Eof() && !link_->ReadOnly()) dataSet->Append();
      return true;
    case Qt::Key_PageUp:
      dataSet->MoveBy(-VisibleRowCount());
      return true;
    case Qt::Key_PageDown:
      dataSet->MoveBy(VisibleRowCount());
      return true;
    case Qt::Key_Home:
      // Without Ctrl the key is left to Qt, which moves within the row; End below works the same
      // way.
      if (!ctrl) return false;
      dataSet->First();
      return true;
    case Qt::Key_End:
      if (!ctrl) return false;
      dataSet->Last();
      return true;
    case Qt::Key_Insert:
      if (link_->ReadOnly()) return false;
      dataSet->Insert();
      return true;
    case Qt::Key_Delete:
      // Delete alone is not taken, so a record is marked or restored only with Ctrl held.
      if (!ctrl) return false;
      DeleteOrRestore();
      return true;
    case Qt::Key_Escape:
      // With nothing to cancel the key is the window's: a dialog closes with it.
      if (state != TKsDataSetState::tsEdit && state != TKsDataSetState::tsInsert) return false;
      view_->Drop();
      dataSet->Cancel();
      return true;
    default:
      return false;
  }
}

}  // namespace payquill
