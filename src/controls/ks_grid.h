// TKsGrid: the data-aware grid. It shows the records of a data source's data set in rows and
// its fields in columns, edits cells in place and moves the data set's current record.
//
// How it maps onto Qt. The grid is a QTableView over a small table model whose rows are
// exactly the rows of the grid's data link, that is the records of the data set's buffer
// window; the model reads a cell by pointing the data set's ActiveRecord at the row for a
// moment and asking the field for its text, so nothing outside the window is ever read.
// The view's own vertical scrolling is switched off: every row of the view is on screen, the
// link's BufferCount is the number of rows that fit, and the grid's vertical scroll bar moves
// the data set instead (a step moves by one record, a page by a screenful, the thumb jumps to
// a record number). Titles and column resizing are the view's horizontal header; the row
// indicator is its vertical header; editing is the view's item editor, started by typing or
// F2, written into the field when the editor closes or the record is posted.
//
// Keys beyond the view's own: Up/Down/PageUp/PageDown/Ctrl+Home/Ctrl+End move the data set;
// Down from the last record appends a new one; Up on an untouched new record drops it; Insert
// inserts; Ctrl+Delete deletes or restores (asking first while the confirmations are on);
// Escape cancels the pending edit; with none it is left to the window (a dialog closes). A
// double click on a row reports DblClick.
//
// Several records can be selected, for commands that work on more than the current one: a
// click with Ctrl adds the clicked record to the selection or takes it out, a click or a
// move with Shift selects every record from the last one chosen plainly to the new one,
// Ctrl+A selects all, and a plain click or move selects the current record alone. The
// selection is kept as record numbers, so it survives scrolling; ranges run by record
// number, which is the grid's row order on a table without a controlling index.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/record_commands.h"

class QScrollBar;
class QTableView;

namespace payquill {

class TKsDataLink;
class TKsDataSet;
class TKsDataSource;
class TKsField;

// One column of the grid: a field of the data set with its title, alignments and width.
struct TKsColumn {
  std::string fieldName;
  QString title;  // empty: the field name
  Qt::Alignment titleAlignment = Qt::AlignHCenter;
  Qt::Alignment alignment = Qt::AlignLeft;
  int width = -1;  // pixels; -1: wide enough for the field's display width and the title
};

class TKsGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TKsGrid(QWidget* parent = nullptr);
  ~TKsGrid() override;

  TKsDataSource* DataSource() const;
  void SetDataSource(TKsDataSource* source);

  // Without columns the grid shows every field of the data set under its name.
  const std::vector<TKsColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TKsColumn> columns);
  // The field shown in column `column`; nullptr when the data set has no such field.
  TKsField* ColumnField(int column) const;

  bool ConfirmDelete = true;
  bool ConfirmRestore = true;
  // The box asked before deleting and restoring; empty gives DefaultKsConfirm.
  TKsConfirm Confirm;

  // The rows that fit on the screen (the link's BufferCount).
  int VisibleRowCount() const;
  // The rows that hold records (at most VisibleRowCount()).
  int RowCount() const;
  // The text shown in a cell, as the model gives it to the view.
  QString CellText(int row, int column) const;

  QTableView* View() const;
  QScrollBar* VerticalScrollBar() const { return scrollBar_; }
  TKsDataLink& Link() const;

  // Delete or restore the current record (the Ctrl+Delete key).
  void DeleteOrRestore();
  // Writes the open cell editor's text into its field and closes the editor.
  void CommitEditor();

  // The selected records' numbers in ascending order: the current record alone unless
  // several were chosen; empty when the data set has no record.
  std::vector<std::int32_t> SelectedRecords() const;
  // Selects every record of the table.
  void SelectAll();
  // True when the record shown in `row` is selected.
  bool RowSelected(int row) const;

 Q_SIGNALS:
  void DblClick();

 private:
  class GridLink;
  class GridModel;
  class GridView;
  class GridDelegate;
  friend class GridLink;
  friend class GridModel;
  friend class GridView;

  void Rebind();       // columns to fields, column widths
  void RefreshRows();  // rows, current cell, indicator and scroll bar
  void RefreshCell(TKsField* field);
  void FitRowsToView();  // the link's BufferCount from the view's height
  void SyncCurrentCell();
  void SyncScrollBar();
  void CurrentCellChanged(int row);
  void ScrollAction(int action);
  void JumpToRecord(int recordNumber);
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  bool HandleGridKey(int key, Qt::KeyboardModifiers modifiers);
  bool StartEditing();
  TKsDataSet* ActiveDataSet() const;
  // The record number shown in `row`; 0 for none (a new record not yet posted).
  std::int32_t RowRecord(int row) const;
  std::int32_t CurrentRecordNumber() const;
  // The selection after the user chose `record` with `modifiers` (Ctrl, Shift or none).
  void Choose(std::int32_t record, Qt::KeyboardModifiers modifiers);

  std::vector<TKsColumn> columns_;
  std::vector<TKsField*> fields_;  // one per shown column
  std::unique_ptr<GridLink> link_;
  GridModel* model_;
  GridView* view_;
  GridDelegate* delegate_;
  QScrollBar* scrollBar_;
  int modelRows_ = 0;
  bool explicitColumns_ = false;
  bool syncing_ = false;  // the grid itself is moving the view's current cell
  // The selection beyond the current record: used while `multiple_`; ranges start at
  // `anchor_`, the record last chosen without Shift.
  std::set<std::int32_t> selected_;
  bool multiple_ = false;
  std::int32_t anchor_ = 0;
};

}  // namespace payquill
