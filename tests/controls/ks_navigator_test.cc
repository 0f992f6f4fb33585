// TKsNavigator: its buttons, hints, enabling by state and the delete/restore toggle.
#include "controls/ks_navigator.h"

#include <QImage>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "controls_fixture.h"
#include "table/data_set.h"

namespace payquill::testing {
namespace {

// Clicks the navigator's buttons with the mouse over the fixture's in-memory table, then checks
// which buttons are enabled, the data set's state and the stored records. Show connects the
// navigator to the table and to the scripted confirmation box. Tests that need records call Open
// before it; without Open the data set stays closed. Answers must be queued before the click that
// asks for them, because the box replies during that click.
class NavigatorTest : public ControlsTest {
 protected:
  void Show() {
    navigator_.resize(241, 25);
    navigator_.Confirm = confirm_.Box();
    navigator_.SetDataSource(&table_);
    navigator_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator_));
  }
  // A disabled button would swallow the click unnoticed, so it is checked first. A failed ASSERT
  // leaves only this helper; the calling test carries on.
  void Click(TKsNavigateBtn button) {
    QToolButton* b = navigator_.Button(button);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  bool Enabled(TKsNavigateBtn button) { return navigator_.Button(button)->isEnabled(); }

  // Being a member of the derived class, it is destroyed before the base's table_, whose address
  // it was given.
  TKsNavigator navigator_;
};

TEST_F(NavigatorTest, TenButtonsWithTheirHintsInOrder) {
  Show();
  const char* const hints[] = {"Go to first record", "Go to prior record", "Go to next record",
                               "Go to last record",  "Insert a record",    "Delete/Restore record",
                               "Edit record",        "Save changes",       "Cancel edit",
                               "Refresh record"};
  // Starts at -1 so that a first button at x = 0 still counts as further right.
  int previousLeft = -1;
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    QToolButton* button = navigator_.Button(static_cast<TKsNavigateBtn>(i));
    EXPECT_EQ(button->toolTip().toStdString(), hints[i]);
    EXPECT_GT(button->x(), previousLeft);
    previousLeft = button->x();
  }
}

TEST_F(NavigatorTest, EveryButtonShowsADrawnGlyphOfItsOwn) {
  // Glyphs are pictures, not font symbols: a font without "skip to start" would show a box.
  Show();
  std::vector<QImage> glyphs;
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    QToolButton* button = navigator_.Button(static_cast<TKsNavigateBtn>(i));
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    ASSERT_FALSE(button->icon().isNull());
    const QImage image = button->icon().pixmap(16, 16).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      // Each comparison adds 0 or 1, so this counts the pixels that are more than about half
      // opaque; a blank icon ends at 0.
      for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    }
    EXPECT_GE(inked, 10);
    // Only earlier glyphs are in the list, so each pair is compared once: the third image against
    // the first two.
    for (const QImage& other : glyphs) EXPECT_NE(image, other);
    glyphs.push_back(image);
  }
}

TEST_F(NavigatorTest, ButtonsFollowPositionAndState) {
  Open(3);
  Show();
  // Click requires an enabled button, so First must still be available right after opening and go
  // grey only once used.
  Click(TKsNavigateBtn::nbFirst);
  EXPECT_FALSE(Enabled(TKsNavigateBtn::nbFirst));
  EXPECT_FALSE(Enabled(TKsNavigateBtn::nbPrior));
  EXPECT_TRUE(Enabled(TKsNavigateBtn::nbNext));
  EXPECT_FALSE(Enabled(TKsNavigateBtn::nbPost));
  EXPECT_FALSE(Enabled(TKsNavigateBtn::nbCancel));
  Click(TKsNavigateBtn::nbNext);
  EXPECT_EQ(ActiveId(), 2);
  EXPECT_TRUE(Enabled(TKsNavigateBtn::nbPrior));
  Click(TKsNavigateBtn::nbLast);
  EXPECT_EQ(ActiveId(), 3);
  EXPECT_FALSE(Enabled(TKsNavigateBtn::nbNext));
  Click(TKsNavigateBtn::nbEdit);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsEdit);
  EXPECT_TRUE(Enabled(TKsNavigateBtn::nbPost));
  EXPECT_TRUE(Enabled(TKsNavigateBtn::nbCancel));
  EXPECT_FALSE(Enabled(TKsNavigateBtn::nbInsert));
  // Changes the record being edited; NameOf reads the table's stored image, which must hold the
  // text after the post.
  DataSet().FieldByName("name")->SetAsText("edited");
  Click(TKsNavigateBtn::nbPost);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(NameOf(3), "edited");
  Click(TKsNavigateBtn::nbInsert);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsInsert);
  Click(TKsNavigateBtn::nbCancel);
  EXPECT_EQ(DataSet().State(), TKsDataSetState::tsBrowse);
  EXPECT_EQ(table_.Count(), 3);
  Click(TKsNavigateBtn::nbFirst);
  EXPECT_EQ(ActiveId(), 1);
}

TEST_F(NavigatorTest, NoDataSourceOrClosedDataSetDisablesEverything) {
  Show();
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    EXPECT_FALSE(navigator_.Button(static_cast<TKsNavigateBtn>(i))->isEnabled()) << i;
  }
}

TEST_F(NavigatorTest, DeleteAsksAndTogglesToRestore) {
  Open(3);
  Show();
  // Moves to record 2, so that a delete acting on the first record instead would show.
  Click(TKsNavigateBtn::nbNext);
  confirm_.Answer(false);
  Click(TKsNavigateBtn::nbDelete);
  EXPECT_FALSE(table_.RecordDeleted(2));
  EXPECT_FALSE(DataSet().IsDeleted());
  confirm_.Answer(true);
  Click(TKsNavigateBtn::nbDelete);
  EXPECT_TRUE(table_.RecordDeleted(2));
  EXPECT_TRUE(DataSet().IsDeleted());
  EXPECT_EQ(ActiveId(), 2);  // the marked record stays where it was
  // The record is marked now, so the same button asks to restore; refusing must leave the mark.
  confirm_.Answer(false);
  Click(TKsNavigateBtn::nbDelete);
  EXPECT_TRUE(table_.RecordDeleted(2));
  confirm_.Answer(true);
  Click(TKsNavigateBtn::nbDelete);
  EXPECT_FALSE(table_.RecordDeleted(2));
  // Refused questions are listed too, since the box notes the text before it takes an answer.
  EXPECT_EQ(confirm_.Asked(), (std::vector<std::string>{"Delete Record ?", "Delete Record ?",
                                                        "Restore Record ?", "Restore Record ?"}));
}

TEST_F(NavigatorTest, WithoutConfirmationsDeleteActsAtOnce) {
  Open(2);
  Show();
  // No answers are queued, so a question asked anyway would fail the test inside the scripted box
  // as well.
  navigator_.ConfirmDelete = false;
  navigator_.ConfirmRestore = false;
  Click(TKsNavigateBtn::nbDelete);
  EXPECT_TRUE(table_.RecordDeleted(1));
  Click(TKsNavigateBtn::nbDelete);
  EXPECT_FALSE(table_.RecordDeleted(1));
  EXPECT_TRUE(confirm_.Asked().empty());
}

}  // namespace
}  // namespace payquill::testing
