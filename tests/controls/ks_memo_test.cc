// TKsMemo: the current record's memo text, editing, and storing when the focus leaves.
#include "controls/ks_memo.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "controls_fixture.h"
#include "table/data_set.h"

namespace payquill::testing {
namespace {

class MemoTest : public ControlsTest {
 protected:
  void Show() {
    auto* layout = new QVBoxLayout(&window_);
    memo_ = new TKsMemo(&window_);
    other_ = new QLineEdit(&window_);
    layout->addWidget(memo_);
    layout->addWidget(other_);
    memo_->SetDataField("notes");
    memo_->SetDataSource(&table_);
    window_.show();
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  QWidget window_;
  TKsMemo* memo_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(MemoTest, ShowsTheCurrentRecordsNotesAndFollowsTheRecord) {
  table_.AddRecords(3);
  SetMemo(2, {"first line", "second line"});
  table_.OpenDataSet();
  Show();
  EXPECT_EQ(memo_->toPlainText(), "");  // record 1 has no memo
  DataSet().Next();
  EXPECT_EQ(memo_->toPlainText(), "first line\nsecond line");
  EXPECT_FALSE(memo_->Modified());
  DataSet().Next();
  EXPECT_EQ(memo_->toPlainText(), "");
}

TEST_F(MemoTest, TypingEditsTheRecordAndLeavingStoresANewMemoKeepingTheMark) {
  table_.AddRecords(2);
  SetMemo(1, {"old"});
  table_.OpenDataSet();
  Show();
  memo_->setFocus();
  memo_->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo_, " and new");
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsEdit);
  EXPECT_TRUE(memo_->Modified());
  EXPECT_EQ(table_.memos.size(), 1u);  // nothing stored while typing
  QTest::mouseClick(other_, Qt::LeftButton);
  ASSERT_EQ(table_.memos.size(), 2u);  // a new memo; the old one stays
  EXPECT_EQ(table_.memos.at(1001), (std::vector<std::string>{"old"}));
  const std::int32_t block = LastStoredBlock();
  EXPECT_EQ(table_.memos.at(block), (std::vector<std::string>{"old and new"}));
  EXPECT_TRUE(memo_->Modified());
  EXPECT_EQ(MemoBlockOf(1), 1001);  // the record itself is written by whoever posts it
  ASSERT_TRUE(DataSet().Post());
  EXPECT_EQ(MemoBlockOf(1), block);
  // Leaving again without a change stores nothing more.
  memo_->setFocus();
  QTest::mouseClick(other_, Qt::LeftButton);
  EXPECT_EQ(table_.memos.size(), 2u);
}

TEST_F(MemoTest, CancelShowsTheStoredTextAgain) {
  table_.AddRecords(1);
  table_.OpenDataSet();
  Show();
  memo_->setFocus();
  QTest::keyClicks(memo_, "typed");
  DataSet().Cancel();
  EXPECT_EQ(memo_->toPlainText(), "");
  EXPECT_FALSE(memo_->Modified());
  EXPECT_TRUE(table_.memos.empty());
}

TEST_F(MemoTest, StoreTextWritesUnicodeLinesAndAnEmptyTextAsNoLines) {
  table_.AddRecords(1);
  SetMemo(1, {"x"});
  table_.OpenDataSet();
  Show();
  memo_->setFocus();
  memo_->selectAll();
  QTest::keyClick(memo_, Qt::Key_Delete);
  memo_->StoreText();
  const std::int32_t block = LastStoredBlock();
  EXPECT_TRUE(table_.memos.at(block).empty());
  QTest::keyClicks(memo_, "caf");
  QTest::sendKeyEvent(QTest::Click, memo_, Qt::Key_unknown, QStringLiteral("\u00e9"),
                      Qt::NoModifier);
  memo_->StoreText();
  // The table receives its own character set: é is 0x82 in code page 437.
  EXPECT_EQ(table_.memos.at(LastStoredBlock()), (std::vector<std::string>{"caf\x82"}));
}

}  // namespace
}  // namespace payquill::testing
