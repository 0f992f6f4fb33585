// Fields: definition rules, values as text for every type, dates, memo lines, field list.
#include "table/field.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "engine/date_text.h"
#include "engine/field_slot.h"
#include "engine/kestrel_error.h"
#include "support/german_locale.h"
#include "table/component_layer.h"
#include "table/field_date_text.h"
#include "table/memory_table.h"

namespace payquill {
namespace {

using testing::FieldDef;
using testing::MemoryTable;
using testing::RecordingLink;
using Log = std::vector<std::string>;

// Returns the text of the EKestrelError that the call raises. The fallback text makes a missing
// exception show up as a failed comparison, while exceptions of other types pass through and fail
// the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKestrelError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// --- Definitions ---

TEST(FieldDefinitionTest, NameIsTrimmedLoweredAndSpacesBecomeUnderscores) {
  TKsDataSource source;
  // Outer blanks and the tab go, the inner blank becomes an underscore and the type letter is
  // stored in upper case. The width of 0 is ignored, since a date has a fixed width of 8 and an
  // 11-byte slot.
  TKsField* f = source.DataSet()->AddField("  Pay Date \t", 'd', nullptr, 0, 0);
  EXPECT_EQ(f->FieldName(), "pay_date");
  EXPECT_EQ(f->FieldType(), 'D');
  EXPECT_EQ(f->Width(), 8);
  EXPECT_EQ(f->BufferSize(), 11);
  // Twelve letters are cut to the first ten, so longer names that differ only after the tenth
  // letter collide.
  EXPECT_EQ(source.DataSet()->AddField("AbcdefghijKL", 'C', nullptr, 0, 5)->FieldName(),
            "abcdefghij");
  EXPECT_EQ(source.DataSet()->FindField("PAY_DATE"), f);
}

TEST(FieldDefinitionTest, BadDefinitionsRaiseAndAddNothing) {
  TKsDataSource source;
  TKsDataSet& ds = *source.DataSet();
  ds.AddField("payee", 'C', nullptr, 0, 40);
  // The name is checked after trimming, so blanks and tabs alone count as missing.
  EXPECT_EQ(MessageOf([&] { ds.AddField(" \t ", 'C', nullptr, 0, 1); }), "Field name missing");
  EXPECT_EQ(MessageOf([&] { ds.AddField("PAYEE", 'C', nullptr, 0, 1); }),
            "Duplicate field name 'payee'");
  EXPECT_EQ(MessageOf([&] { ds.AddField("1st", 'C', nullptr, 0, 1); }), "Invalid field name '1st'");
  EXPECT_EQ(MessageOf([&] { ds.AddField("Cost$", 'C', nullptr, 0, 1); }),
            "Invalid field name 'cost$'");
  // The message quotes the type letter as it was passed, not in upper case.
  EXPECT_EQ(MessageOf([&] { ds.AddField("name", 'x', nullptr, 0, 1); }),
            "Invalid field type 'x' for 'name'");
  // Names that only become equal once normalised would hide the second field.
  ds.AddField("pay_date", 'D', nullptr, 0, 8);
  EXPECT_EQ(MessageOf([&] { ds.AddField("Pay Date", 'D', nullptr, 0, 8); }),
            "Duplicate field name 'pay_date'");
  // Just payee and pay_date remain: a definition that raises must not leave a half-made field in
  // the list.
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_EQ(MessageOf([&] { ds.FieldByName("nope"); }), "Field 'nope' not found");
}

// The first three members are what is asked for, the rest is what the field must store.
struct WidthCase {
  char type;
  std::uint8_t width, decimals;
  char storedType;
  std::uint8_t storedWidth, storedDecimals;
  std::uint16_t bufferSize;
};

// Numeric widths are held between 1 and 19, and decimals to at most the width less 2, but not
// below 0: 25 with 30 decimals gives 19 and 17, 5 with 5 gives 5 and 3. A numeric slot takes 6
// bytes with decimals and 4 without, a character slot its width plus one. Logical, memo and date
// fields ignore the requested width and decimals.
TEST(FieldDefinitionTest, WidthAndDecimalRulesPerType) {
  const std::vector<WidthCase> cases = {
      {'n', 25, 30, 'N', 19, 17, 6}, {'N', 1, 3, 'N', 1, 0, 4}, {'F', 0, 0, 'F', 1, 0, 4},
      {'N', 10, 2, 'N', 10, 2, 6},   {'N', 5, 5, 'N', 5, 3, 6}, {'c', 0, 4, 'C', 1, 0, 2},
      {'C', 40, 2, 'C', 40, 0, 41},  {'L', 9, 9, 'L', 1, 0, 1}, {'m', 0, 3, 'M', 10, 0, 4},
      {'D', 3, 3, 'D', 8, 0, 11},
  };
  for (const WidthCase& c : cases) {
    TKsDataSource source;
    // AddField takes the decimals before the width, the reverse of the order in WidthCase.
    TKsField* f = source.DataSet()->AddField("f", c.type, nullptr, c.decimals, c.width);
    EXPECT_EQ(f->FieldType(), c.storedType) << c.type << int(c.width);
    EXPECT_EQ(f->Width(), c.storedWidth) << c.type << int(c.width);
    EXPECT_EQ(f->Decimals(), c.storedDecimals) << c.type << int(c.width);
    EXPECT_EQ(f->BufferSize(), c.bufferSize) << c.type << int(c.width);
  }
}

// --- Values ---

class FieldValueTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  // The handler captures this fixture, so it must be removed before the fixture goes away. The
  // formats are reset because tests call Start with their own.
  void TearDown() override {
    SetKsWarningHandler(nullptr);
    InitComponentLayer({});
  }
  // Tests may call this again to switch formats. The table and link are then rebuilt, so earlier
  // values are lost and any field pointer or slot span from before is stale. The log is cleared,
  // but the warnings are not.
  void Start(const TKsSystemFormats& formats) {
    InitComponentLayer(formats);
    SetKsWarningHandler([this](const std::string& text) { warnings.push_back(text); });
    table = std::make_unique<MemoryTable>(std::vector<FieldDef>{{"id", 'N', 6, 0},
                                                                {"payee", 'C', 10, 0},
                                                                {"amount", 'N', 10, 2},
                                                                {"paid", 'L', 1, 0},
                                                                {"paydate", 'D', 8, 0},
                                                                {"notes", 'M', 10, 0}});
    table->AddRecords(2);
    table->OpenDataSet();
    link = std::make_unique<RecordingLink>(&log);
    link->SetDataSource(table.get());
    // Puts the first record into edit state, so that tests can store values straight away; the
    // events this causes are cleared with the log.
    table->DataSet()->Edit();
    log.clear();
  }
  TKsField* F(const char* name) { return table->DataSet()->FieldByName(name); }
  // Gives the field's bytes in the active record, as opposed to table->SlotSpan, which gives the
  // field buffer. It is fetched anew for each check because the span points into the current
  // active buffer.
  std::span<std::uint8_t> ActiveSlot(const char* name) {
    TKsField* f = F(name);
    return {table->DataSet()->ActiveBuffer() + f->Offset(), f->BufferSize()};
  }

  Log log;
  std::vector<std::string> warnings;
  std::unique_ptr<MemoryTable> table;
  std::unique_ptr<RecordingLink> link;
};

TEST_F(FieldValueTest, CharacterTextConvertsBetweenUtf8AndCp437) {
  F("payee")->SetAsText("Müller €x");
  // CP437 has ü as 0x81 but no euro sign, which becomes a question mark and stays one when read
  // back.
  EXPECT_EQ(GetTextSlot(ActiveSlot("payee")), "M\x81ller ?x");
  EXPECT_EQ(GetTextSlot(table->SlotSpan(1)), "M\x81ller ?x");  // field buffer at once
  EXPECT_EQ(F("payee")->GetAsText(), "Müller ?x");
  // The first ten characters are "Ärger übe" and a blank, which is then trimmed. Counting UTF-8
  // bytes, where Ä and ü take two each, would already stop after "Ärger üb".
  F("payee")->SetAsText("Ärger übe Ölfass");        // cut to 10 characters, not bytes
  EXPECT_EQ(F("payee")->GetAsText(), "Ärger übe");  // trailing blank trimmed
  EXPECT_EQ(log.back(), "teFieldChange(payee)");
  EXPECT_TRUE(table->DataSet()->Modified());
}

TEST_F(FieldValueTest, LogicalTextRules) {
  // Case does not matter and the word may stand inside a longer text, as in "it is true". A lone
  // "t" or "y" is not enough, though ".T." is, and an empty text stores false without complaint.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"YES please", true}, {"t", false},     {"y", false}, {".T.", true},
      {"True", true},       {"false", false}, {"", false},  {"it is true", true}};
  for (const auto& [text, expected] : cases) {
    F("paid")->SetAsText(text);
    EXPECT_EQ(GetLogicalSlot(ActiveSlot("paid")), expected) << text;
    EXPECT_EQ(F("paid")->GetAsText(), expected ? "true" : "false") << text;
  }
}

TEST_F(FieldValueTest, NumericTextWithThousandsSeparators) {
  // Thousands separators are accepted on input but not shown again, and the text is filled up to
  // the field's two decimals.
  F("amount")->SetAsText("1,234.50");
  EXPECT_DOUBLE_EQ(GetRealSlot(ActiveSlot("amount")), 1234.5);
  EXPECT_EQ(F("amount")->GetAsText(), "1234.50");
  // Rounds to zero at two decimals and must not keep its sign as "-0.00".
  F("amount")->SetAsText("-0.004");
  EXPECT_EQ(F("amount")->GetAsText(), "0.00");
  // Blanks around the number and a dollar sign are skipped along with the separator.
  F("id")->SetAsText(" $1,234 ");
  EXPECT_EQ(GetIntSlot(ActiveSlot("id")), 1234);
  EXPECT_EQ(F("id")->GetAsText(), "1234");
  // Without decimals the fraction is cut off towards zero, giving -17 and not -18.
  F("id")->SetAsText("-17.9");
  EXPECT_EQ(F("id")->GetAsText(), "-17");
}

// The separator shown is the component layer's, whatever the C library's locale: Qt sets
// that one from the environment, and a German desktop with English number settings must
// still see "1234.50".
TEST_F(FieldValueTest, NumericTextIgnoresTheProcessLocale) {
  testing::GermanLocale german;
  PAYQUILL_REQUIRE_GERMAN_LOCALE(german);
  F("amount")->SetAsText("1234.5");
  EXPECT_DOUBLE_EQ(GetRealSlot(ActiveSlot("amount")), 1234.5);
  EXPECT_EQ(F("amount")->GetAsText(), "1234.50");
  // Now the component layer itself asks for the comma. The dot becomes the thousands separator, so
  // this text is 1234.5 and is shown with two decimals.
  Start({"dd.MM.yyyy", '.', ',', '.'});
  F("amount")->SetAsText("1.234,5");
  EXPECT_EQ(F("amount")->GetAsText(), "1234,50");
}

TEST_F(FieldValueTest, NumericTextWithCommaDecimalSeparator) {
  Start({"dd.MM.yyyy", '.', ',', '.'});
  F("amount")->SetAsText("1.234,50");
  EXPECT_DOUBLE_EQ(GetRealSlot(ActiveSlot("amount")), 1234.5);
  EXPECT_EQ(F("amount")->GetAsText(), "1234,50");
  EXPECT_TRUE(F("amount")->IsValidChar(U','));
  // The thousands separator is refused as a typed character, although SetAsText accepts it within
  // a text.
  EXPECT_FALSE(F("amount")->IsValidChar(U'.'));
}

TEST_F(FieldValueTest, InvalidDatesWarnAndLeaveTheValue) {
  Start({"MM/dd/yy", '/', '.', ','});
  // The texts below assume month first with a two-digit year, so the test stops here if the format
  // was mapped to another date type.
  ASSERT_EQ(DateType(), 0);
  F("paydate")->SetAsText("03/15/99");
  EXPECT_EQ(F("paydate")->GetAsText(), "03/15/99");
  log.clear();
  // There is no month 13. Unlike a date of blanks between separators, the empty text below is
  // refused too.
  F("paydate")->SetAsText("13/01/99");
  F("paydate")->SetAsText("");
  // The text is cut to ten characters before it is checked, which is why the warning lacks the
  // "x". It is still refused, because 1999 is not a leap year.
  F("paydate")->SetAsText("02/29/1999x");
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"Invalid Date '13/01/99' specified (Field: paydate)",
                                      "Invalid Date '' specified (Field: paydate)",
                                      "Invalid Date '02/29/1999' specified (Field: paydate)"}));
  EXPECT_EQ(F("paydate")->GetAsText(), "03/15/99");
  // Field index 4 is paydate. The field buffer must keep the old date just as the active record
  // does.
  EXPECT_EQ(GetTextSlot(table->SlotSpan(4)), "03/15/99");
  // A refused text still sends teFieldChange, so links are notified three times although the value
  // never changed.
  EXPECT_EQ(log,
            (Log{"teFieldChange(paydate)", "teFieldChange(paydate)", "teFieldChange(paydate)"}));
}

TEST_F(FieldValueTest, TextsThatAreNoNumberWarnAndLeaveTheValue) {
  // One set of formats with a text that must be accepted, its value, and texts that must then
  // leave that value alone.
  struct Case {
    TKsSystemFormats formats;
    const char* good;
    double value;
    std::vector<const char*> refused;
  };
  const Case cases[] = {
      {{"MM/dd/yy", '/', '.', ','}, "1,234.50", 1234.5, {"abc", "12x", "1.2.3", "1;5", "--"}},
      {{"dd.MM.yyyy", '.', ',', '.'}, "1.234,50", 1234.5, {"abc", "1,2,3", "7e2"}},
  };
  for (const Case& c : cases) {
    Start(c.formats);
    F("amount")->SetAsText(c.good);
    ASSERT_DOUBLE_EQ(GetRealSlot(ActiveSlot("amount")), c.value) << c.good;
    // Start leaves the warnings alone, so those of the previous case must go before the lists are
    // compared.
    warnings.clear();
    log.clear();
    std::vector<std::string> expected;
    for (const char* text : c.refused) {
      F("amount")->SetAsText(text);
      EXPECT_DOUBLE_EQ(GetRealSlot(ActiveSlot("amount")), c.value) << text;  // never 0
      expected.push_back("'" + std::string(text) + "' is not a valid number (Field: amount)");
    }
    EXPECT_EQ(warnings, expected);
    // A field without decimals likewise; blanks are no value and store 0.
    F("id")->SetAsText("17");
    F("id")->SetAsText("1x7");
    EXPECT_EQ(GetIntSlot(ActiveSlot("id")), 17);
    // Blanks clear a number to 0 and add no warning, whereas a text with a stray letter keeps the
    // old value.
    F("id")->SetAsText("   ");
    EXPECT_EQ(GetIntSlot(ActiveSlot("id")), 0);
  }
}

TEST_F(FieldValueTest, BlankAndShortDatesAreNormalised) {
  Start({"MM/dd/yy", '/', '.', ','});
  // Blanks between the separators are a valid empty date: they are stored as they are and raise no
  // warning.
  F("paydate")->SetAsText("  /  /  ");
  EXPECT_EQ(F("paydate")->GetAsText(), "  /  /  ");
  // A blank in front of a single digit is turned into a zero.
  F("paydate")->SetAsText(" 3/ 5/24");
  EXPECT_EQ(F("paydate")->GetAsText(), "03/05/24");
  F("paydate")->SetAsText("02/29/96");  // leap year in the engine's century
  EXPECT_EQ(F("paydate")->GetAsText(), "02/29/96");
  EXPECT_TRUE(warnings.empty());
  SetWarningMode(1);  // warnings off: still not stored
  F("paydate")->SetAsText("02/30/96");
  SetWarningMode(2);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(F("paydate")->GetAsText(), "02/29/96");
}

TEST_F(FieldValueTest, DayFirstDatesFollowTheSystemOrder) {
  Start({"dd.MM.yyyy", '.', ',', '.'});
  // Guards the day-first reading that the following texts depend on.
  ASSERT_EQ(DateType(), 5);
  F("paydate")->SetAsText("31.12.1999");
  EXPECT_EQ(F("paydate")->GetAsText(), "31.12.1999");
  // Read day first, this asks for month 31, so it warns once and the earlier date stays.
  F("paydate")->SetAsText("12.31.1999");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(F("paydate")->GetAsText(), "31.12.1999");
  // Just the separator of the current format can be typed, so the slash of other formats is
  // refused.
  EXPECT_TRUE(F("paydate")->IsValidChar(U'.'));
  EXPECT_FALSE(F("paydate")->IsValidChar(U'/'));
}

TEST_F(FieldValueTest, MemoTextAndLines) {
  EXPECT_EQ(F("notes")->GetAsText(), "none");
  EXPECT_TRUE(F("notes")->GetLines().empty());
  F("notes")->SetLines({"Grüße", "line 2"});
  // The slot holds a block number, not the text. A positive one reads as "MEMO", a negative one as
  // "BLOB", and a record without a memo as "none".
  const std::int32_t block = GetIntSlot(ActiveSlot("notes"));
  EXPECT_GT(block, 0);
  // The memo is stored in CP437, with ü as 0x81 and ß as 0xE1. The literal is split because a
  // following "e" would be read as another hex digit of the escape.
  EXPECT_EQ(table->memos[block], (std::vector<std::string>{"Gr\x81\xe1"
                                                           "e",
                                                           "line 2"}));
  EXPECT_EQ(F("notes")->GetAsText(), "MEMO");
  EXPECT_EQ(F("notes")->GetLines(), (std::vector<std::string>{"Grüße", "line 2"}));
  EXPECT_EQ(log.back(), "teFieldChange(notes)");
  // Written straight into the slot, since the negative number is what marks a blob.
  PutIntSlot(ActiveSlot("notes"), -3);
  EXPECT_EQ(F("notes")->GetAsText(), "BLOB");
  EXPECT_TRUE(F("notes")->IsBlob());
  F("notes")->SetAsText("ignored");  // memo text is set through lines only
  EXPECT_EQ(GetIntSlot(ActiveSlot("notes")), -3);
}

TEST_F(FieldValueTest, MemoOperationsOnOtherTypesRaise) {
  EXPECT_EQ(MessageOf([&] { F("payee")->GetLines(); }),
            "Field 'payee' is not of the expected type");
  EXPECT_EQ(MessageOf([&] { F("payee")->SetLines({"x"}); }),
            "Field 'payee' is not of the expected type");
  // The type is checked before anything is written, so the refused SetLines leaves no memo block
  // behind.
  EXPECT_TRUE(table->memos.empty());
}

TEST_F(FieldValueTest, FieldChangeFiresOnChange) {
  int changes = 0;
  F("payee")->OnChange = [&](TKsField& f) {
    EXPECT_EQ(f.FieldName(), "payee");
    ++changes;
  };
  F("payee")->SetAsText("a");
  // Changing another field must not call payee's handler, so the count stays at 1.
  F("id")->SetAsText("1");
  EXPECT_EQ(changes, 1);
}

TEST_F(FieldValueTest, DisplayWidthAndValidCharacters) {
  // Logical fields show "true" or "false", and the longer word needs five characters, although the
  // field is stored with width 1.
  EXPECT_EQ(F("paid")->DefaultDisplayWidth(), 5);
  EXPECT_EQ(F("notes")->DefaultDisplayWidth(), 5);
  EXPECT_EQ(F("payee")->DefaultDisplayWidth(), 10);
  EXPECT_TRUE(F("amount")->IsValidChar(U'.'));
  EXPECT_TRUE(F("amount")->IsValidChar(U'-'));
  EXPECT_FALSE(F("amount")->IsValidChar(U'a'));
  // A field without decimals refuses the decimal separator that amount accepts.
  EXPECT_FALSE(F("id")->IsValidChar(U'.'));
  EXPECT_TRUE(F("payee")->IsValidChar(U'ß'));
}

TEST_F(FieldValueTest, MovingAFieldAnnouncesLayoutAndFieldListChanges) {
  TKsField* payee = F("payee");
  EXPECT_EQ(payee->Index(), 1);
  // There are six fields, so 99 becomes index 5, and the fields behind payee each move up by one,
  // which brings amount to index 1.
  payee->SetIndex(99);  // clamped to the last position
  EXPECT_EQ(payee->Index(), 5);
  EXPECT_EQ(table->DataSet()->Fields(1)->FieldName(), "amount");
  EXPECT_EQ(log, (Log{"teLayoutChange"}));  // links ignore teFieldListChange
  payee->SetAsText("still");                // its value keeps its place in the record buffer
  EXPECT_EQ(payee->GetAsText(), "still");
  log.clear();
  // The field is already at index 5, so this sends nothing. Of the two width calls below, the
  // first changes the width and sends the one event; the second repeats the value and is silent.
  payee->SetIndex(5);
  payee->SetDisplayWidth(12);
  payee->SetDisplayWidth(12);
  EXPECT_EQ(log, (Log{"teLayoutChange"}));
}

TEST(FieldDateTextTest, HelpersForDateTexts) {
  EXPECT_EQ(NormalizeDateText(" 3/ 5/99"), "03/05/99");
  EXPECT_EQ(NormalizeDateText("  /  /  "), "  /  /  ");
  // Too short to be a full date, so the blank is not turned into a zero.
  EXPECT_EQ(NormalizeDateText("1/ 2"), "1/ 2");
  // A wholly blank date gets a 1 in place of every blank, giving a text that can be read as a
  // date. As soon as one digit is present, as in the next line, the text is returned unchanged.
  EXPECT_EQ(BlankDateText("  /  /    "), "11/11/1111");
  EXPECT_EQ(BlankDateText(" 1/  /  "), " 1/  /  ");
  const TKsSystemFormats us{"M/d/yyyy", '/', '.', ','};
  // Dates are day numbers counted from 30 December 1899, so 1 January 1900 is 2. As 0 is a real
  // date, failure is reported by an empty optional instead.
  EXPECT_EQ(SystemTextToDate("12/30/1899", us), 0);
  EXPECT_EQ(SystemTextToDate("1/1/1900", us), 2);
  EXPECT_FALSE(SystemTextToDate("", us).has_value());
  EXPECT_FALSE(SystemTextToDate("13/1/2000", us).has_value());
  // The separator must be the one in the formats; dots are not accepted where a slash is set.
  EXPECT_FALSE(SystemTextToDate("1.1.2000", us).has_value());
  const TKsSystemFormats de{"dd.MM.yyyy", '.', ',', '.'};
  EXPECT_EQ(SystemTextToDate("01.01.1900", de), 2);
}

}  // namespace
}  // namespace payquill
