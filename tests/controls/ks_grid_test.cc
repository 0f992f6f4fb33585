// TKsGrid driven as a user drives it: keys, clicks and the scroll bar, over an in-memory table.
#include "controls/ks_grid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <span>

#include "controls_fixture.h"
#include "engine/field_slot.h"
#include "support/model_checker.h"
#include "table/data_set.h"

namespace payquill::testing {
namespace {

class GridTest : public ControlsTest {
 protected:
  void TearDown() override {
    // Every change the test made kept the model within Qt's rules for item models.
    EXPECT_EQ(modelChecker_.Failures(), std::vector<std::string>{});
    ControlsTest::TearDown();
  }
  // A shown grid of `height` pixels on the table, confirmations scripted.
  void Show(int height = 200) {
    grid_.resize(400, height);
    grid_.Confirm = confirm_.Box();
    grid_.SetDataSource(&table_);
    grid_.show();
    QApplication::setActiveWindow(&grid_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid_));
  }
  QTableView& View() { return *grid_.View(); }
  QPoint CellCenter(int row, int column) {
    return View().visualRect(View().model()->index(row, column)).center();
  }
  // Types `text` into the current cell: the first key opens the cell editor, the rest go to it.
  void Type(const QString& text) {
    QTest::keyClicks(&View(), text.left(1));
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr) << "no cell editor";
    QTest::keyClicks(editor, text.mid(1));
  }
  // Enter in the cell editor: the view commits the text and closes the editor (queued).
  void PressEnterInEditor() {
    QTest::keyClick(Editor(), Qt::Key_Return);
    QApplication::processEvents();
  }
  QLineEdit* Editor() { return View().viewport()->findChild<QLineEdit*>(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&View(), static_cast<Qt::Key>(key), modifiers);
  }

  TKsGrid grid_;
  ModelChecker modelChecker_{grid_.View()->model()};
};

TEST_F(GridTest, ShowsOneScreenOfRowsAndReadsOnlyThoseRecords) {
  Open(100000);
  table_.reads = 0;
  Show(200);
  ASSERT_GT(grid_.VisibleRowCount(), 2);
  EXPECT_EQ(grid_.RowCount(), grid_.VisibleRowCount());
  EXPECT_EQ(View().model()->rowCount(), grid_.VisibleRowCount());
  // Filling the screen reads about one record per row, never the table.
  EXPECT_LE(table_.reads, 3 * grid_.VisibleRowCount() + 5);
  EXPECT_EQ(grid_.CellText(0, 0), "1");
  EXPECT_EQ(grid_.CellText(1, 1), "r2");
  EXPECT_EQ(grid_.VerticalScrollBar()->maximum(), 99999);
}

TEST_F(GridTest, ColumnsShowTitlesAlignmentsAndWidths) {
  Open(3);
  grid_.SetColumns({{"name", "Name", Qt::AlignHCenter, Qt::AlignHCenter, -1},
                    {"id", "Number", Qt::AlignLeft, Qt::AlignLeft, 70},
                    {"missing", "Gone", Qt::AlignHCenter, Qt::AlignLeft, -1}});
  Show();
  QAbstractItemModel& model = *View().model();
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Number");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);
  EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "r1");
  EXPECT_EQ(model.data(model.index(2, 1)).toString(), "3");
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), "");  // no such field: empty cells
  EXPECT_EQ(View().columnWidth(1), 70);
  EXPECT_GE(View().columnWidth(0), View().fontMetrics().horizontalAdvance("0000000000"));
}

TEST_F(GridTest, ClickAndKeysMoveTheCurrentRecord) {
  Open(50);
  Show(200);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(2, 0));
  EXPECT_EQ(ActiveId(), 3);
  Key(Qt::Key_Down);
  EXPECT_EQ(ActiveId(), 4);
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  EXPECT_EQ(ActiveId(), 2);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(ActiveId(), 50);
  EXPECT_EQ(View().currentIndex().row(), grid_.Link().ActiveRecord());
  EXPECT_EQ(grid_.CellText(grid_.Link().ActiveRecord(), 0), "50");
  Key(Qt::Key_PageUp);
  EXPECT_EQ(ActiveId(), 50 - grid_.VisibleRowCount());
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(ActiveId(), 1);
  EXPECT_EQ(grid_.VerticalScrollBar()->value(), 0);
}

// Several records chosen for a command: Ctrl adds or takes out, Shift spans from the record
// last chosen plainly, Ctrl+A takes all, a plain click or move chooses the current record
// alone; the choice is by record, so it survives scrolling.
TEST_F(GridTest, CtrlAndShiftChooseSeveralRecords) {
  using Records = std::vector<std::int32_t>;
  Open(50);
  Show(200);
  const auto click = [this](int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(View().viewport(), Qt::LeftButton, modifiers, CellCenter(row, 0));
  };
  click(2);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{3}));
  click(5, Qt::ControlModifier);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{3, 6}));
  EXPECT_EQ(ActiveId(), 6);  // the clicked record is current as well
  EXPECT_TRUE(grid_.RowSelected(2));
  EXPECT_FALSE(grid_.RowSelected(3));
  EXPECT_EQ(View().model()->index(5, 0).data(Qt::BackgroundRole).value<QBrush>(),
            grid_.palette().brush(QPalette::Highlight));
  click(2, Qt::ControlModifier);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{6}));
  click(0, Qt::ShiftModifier);  // from record 3, chosen last, to record 1
  EXPECT_EQ(grid_.SelectedRecords(), (Records{1, 2, 3}));
  click(4);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{5}));
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{5, 6, 7}));
  // Scrolling away keeps the records chosen.
  grid_.VerticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{5, 6, 7}));
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid_.SelectedRecords().size(), 50u);
  Key(Qt::Key_Up);
  EXPECT_EQ(grid_.SelectedRecords(), (Records{49}));
}

TEST_F(GridTest, ScrollBarStepsPagesAndJumpsWithoutReadingTheTable) {
  Open(100000);
  Show(200);
  QScrollBar& bar = *grid_.VerticalScrollBar();
  bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ActiveId(), 2);
  bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(ActiveId(), 2 + grid_.VisibleRowCount());
  EXPECT_EQ(bar.value(), ActiveId() - 1);
  table_.reads = 0;
  bar.setSliderPosition(49999);  // dragging the thumb to the middle
  EXPECT_EQ(ActiveId(), 50000);
  EXPECT_EQ(bar.value(), 49999);
  EXPECT_LE(table_.reads, 3 * grid_.VisibleRowCount() + 5);
  EXPECT_EQ(grid_.CellText(grid_.Link().ActiveRecord(), 0), "50000");
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(ActiveId(), 100000);
  EXPECT_EQ(bar.value(), 99999);
}

TEST_F(GridTest, TypingEditsTheCellAndMovingOnPostsIt) {
  Open(5);
  Show(200);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
  ASSERT_EQ(ActiveId(), 2);
  Type("new");
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsEdit);
  PressEnterInEditor();
  EXPECT_EQ(grid_.CellText(1, 1), "new");
  EXPECT_EQ(NameOf(2), "r2");  // not written before the record is left
  Key(Qt::Key_Down);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(NameOf(2), "new");
  EXPECT_EQ(ActiveId(), 3);
}

TEST_F(GridTest, ANumberCellTakesOnlyTheCharactersOfANumber) {
  Open(3);
  Show(200);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(0, 0));
  Type("abc");  // letters are refused as they are typed: the cell keeps its value
  EXPECT_EQ(Editor()->text(), "1");
  Editor()->selectAll();
  QTest::keyClicks(Editor(), "4x2");
  EXPECT_EQ(Editor()->text(), "42");
  // Pasted text likewise.
  Editor()->selectAll();
  Editor()->insert("9z");
  EXPECT_EQ(Editor()->text(), "42");
  PressEnterInEditor();
  Key(Qt::Key_Down);
  EXPECT_EQ(grid_.CellText(0, 0), "42");
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
}

TEST_F(GridTest, AnOpenEditorIsStoredWhenTheRecordIsPosted) {
  Open(3);
  Show(200);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
  Type("xyz");
  ASSERT_TRUE(DataSet().Post());
  EXPECT_EQ(NameOf(1), "xyz");
}

TEST_F(GridTest, EscapeCancelsTheEdit) {
  Open(3);
  Show(200);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
  Type("zz");
  PressEnterInEditor();
  Key(Qt::Key_Escape);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(grid_.CellText(0, 1), "r1");
  EXPECT_EQ(NameOf(1), "r1");
}

TEST_F(GridTest, DownFromTheLastRecordAppendsAndUpDropsTheUntouchedRecord) {
  Open(3);
  Show(200);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsInsert);
  EXPECT_EQ(grid_.RowCount(), 4);
  Key(Qt::Key_Down);  // nothing more while the new record is untouched
  EXPECT_EQ(grid_.RowCount(), 4);
  Key(Qt::Key_Up);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(grid_.RowCount(), 3);
  EXPECT_EQ(table_.Count(), 3);
  // Typed into, the appended record is added when the user moves on.
  Key(Qt::Key_Down);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(3, 1));
  Type("four");
  PressEnterInEditor();
  Key(Qt::Key_Up);
  ASSERT_EQ(table_.Count(), 4);
  EXPECT_EQ(NameOf(4), "four");
}

TEST_F(GridTest, CtrlDeleteAsksThenMarksAndRestoresShowingTheMark) {
  Open(3);
  Show(200);
  confirm_.Answer(false);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_FALSE(table_.RecordDeleted(1));
  confirm_.Answer(true);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(table_.RecordDeleted(1));
  QAbstractItemModel& model = *View().model();
  EXPECT_TRUE(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_FALSE(model.data(model.index(1, 0), Qt::FontRole).value<QFont>().strikeOut());
  confirm_.Answer(true);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_FALSE(table_.RecordDeleted(1));
  EXPECT_EQ(confirm_.Asked(),
            (std::vector<std::string>{"Delete Record ?", "Delete Record ?", "Restore Record ?"}));
}

TEST_F(GridTest, DoubleClickOnARowReportsDblClickOnThatRecord) {
  Open(5);
  Show(200);
  QSignalSpy spy(&grid_, &TKsGrid::DblClick);
  QTest::mouseDClick(View().viewport(), Qt::LeftButton, {}, CellCenter(3, 0));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(ActiveId(), 4);
  EXPECT_NE(DataSet().State(), TKsDataSetState::tsEdit);
}

TEST_F(GridTest, RowIndicatorFollowsTheState) {
  Open(3);
  Show(200);
  QAbstractItemModel& model = *View().model();
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
  EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "");
  DataSet().Edit();
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "I");
  DataSet().Cancel();
  DataSet().Insert();
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "*");
}

TEST_F(GridTest, ADateColumnShowsAFourDigitYearWhole) {
  // A date field is 8 bytes wide in the record; its text may hold a four-digit year.
  MemoryTable dated({{"id", 'N', 6, 0}, {"name", 'C', 10, 0}, {"chkdate", 'D', 8, 0}});
  dated.AddRecords(2);
  const std::size_t offset = dated.Slot(2) - dated.FieldBuffer().data();
  const std::size_t size = dated.SlotSpan(2).size();
  for (std::int32_t recNo = 1; recNo <= 2; ++recNo) {
    PutTextSlot(std::span<std::uint8_t>(dated.Record(recNo)).subspan(offset, size), "12/15/2026");
  }
  dated.OpenDataSet();
  TKsGrid grid;
  grid.resize(400, 200);
  grid.SetDataSource(&dated);
  grid.show();
  ASSERT_EQ(grid.CellText(0, 2), "12/15/2026");
  // The cell's text is elided unless the column holds it and the delegate's margins.
  QTableView& view = *grid.View();
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  EXPECT_GE(view.columnWidth(2),
            view.fontMetrics().horizontalAdvance(grid.CellText(0, 2)) + 2 * margin);
  // The title still counts: a short date under a long title takes the title's width.
  grid.SetColumns({{"chkdate", "A rather long date title"}});
  EXPECT_GE(view.columnWidth(0),
            view.horizontalHeader()->fontMetrics().horizontalAdvance("A rather long date title"));
  grid.SetDataSource(nullptr);
}

// The model is checked by Qt's model tester around every signal it sends (GridTest's
// TearDown): rows come and go with the window, columns with the layout, all with the source.
TEST_F(GridTest, TheModelKeepsQtsRulesThroughEveryChange) {
  Open(3);
  Show(300);  // room for more rows than there are records
  QAbstractItemModel& model = *View().model();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 3);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);  // a new row
  EXPECT_EQ(model.rowCount(), 4);
  Key(Qt::Key_Up);  // dropped again
  EXPECT_EQ(model.rowCount(), 3);
  table_.AddRecords(40, 4);
  DataSet().First();
  DataSet().Refresh();
  const int fullRows = model.rowCount();
  EXPECT_EQ(fullRows, grid_.VisibleRowCount());
  grid_.resize(400, 90);  // fewer rows fit
  QApplication::processEvents();
  EXPECT_LT(model.rowCount(), fullRows);
  EXPECT_EQ(model.rowCount(), grid_.VisibleRowCount());
  grid_.resize(400, 300);
  QApplication::processEvents();
  EXPECT_EQ(model.rowCount(), fullRows);
  grid_.SetColumns({{"name", "Name"}});
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "r1");
  grid_.SetColumns({});
  EXPECT_EQ(model.columnCount(), 3);
  DataSet().Close();
  EXPECT_EQ(model.rowCount(), 0);
  DataSet().Open();
  EXPECT_EQ(model.rowCount(), fullRows);
  grid_.SetDataSource(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  grid_.SetDataSource(&table_);
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "r2");
}

TEST_F(GridTest, AClosedDataSetShowsNothing) {
  Open(3);
  Show(200);
  DataSet().Close();
  EXPECT_EQ(View().model()->rowCount(), 0);
  EXPECT_EQ(grid_.RowCount(), 0);
}

}  // namespace
}  // namespace payquill::testing
