/*
 * Drives one TEdit with simulated keys and clipboard pastes to check that its length limit binds
 * what the user enters but not what setText stores. The steps share that widget, so their order
 * matters.
 */
#include "app/plain_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace payquill {
namespace {

TEST(PlainEditTest, MaxLengthLimitsTheUserButNotTheProgram) {
  TEdit edit;
  edit.SetMaxLength(5);
  QTest::keyClicks(&edit, QStringLiteral("abcdefg"));
  EXPECT_EQ(edit.text(), QStringLiteral("abcde"));
  EXPECT_TRUE(edit.isModified());

  edit.setText(QStringLiteral("0123456789"));  // e.g. the amount in words
  EXPECT_EQ(edit.text(), QStringLiteral("0123456789"));
  EXPECT_FALSE(edit.isModified());
  edit.end(false);
  // The ten characters already exceed the limit of 5, so the typed x is rejected.
  QTest::keyClicks(&edit, QStringLiteral("x"));  // no longer
  EXPECT_EQ(edit.text(), QStringLiteral("0123456789"));
  QTest::keyClick(&edit, Qt::Key_Backspace);  // but editable
  EXPECT_EQ(edit.text(), QStringLiteral("012345678"));
  edit.selectAll();
  QTest::keyClicks(&edit, QStringLiteral("short"));  // replacing it all
  EXPECT_EQ(edit.text(), QStringLiteral("short"));

  edit.clear();
  // An overlong paste is refused whole: 15 characters against 5 leave the field empty, not cut to
  // "paste".
  QApplication::clipboard()->setText(QStringLiteral("pasted too long"));
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QString());
  QApplication::clipboard()->setText(QStringLiteral("fits"));
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("fits"));
}

}  // namespace
}  // namespace payquill
