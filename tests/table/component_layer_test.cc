// Session, message routines and the start-up of the component layer.
#include "table/component_layer.h"
#include "table/index_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/date_text.h"
#include "engine/kestrel_error.h"
#include "table/data_source.h"
#include "table/session.h"
#include "table/string_table.h"

namespace payquill {
namespace {

// Checks how a session finds data sources by alias, how numbered messages are looked up, formatted
// and raised, and how start-up derives the date settings from the system formats. The session, the
// warning mode and the formats are state shared by the whole program, not by a test object. Tests
// that change them therefore put the defaults back at the end, by InitComponentLayer with empty
// formats or by resetting the mode and handler.
TEST(SessionTest, FindByAliasComparesTheFirstTenCharactersIgnoringCase) {
  TKsSession session;
  TKsDataSource one, two, other;
  one.SetName("ChecksTable1");
  two.SetName("Payments");
  other.SetName("Notes");
  session.Register(&one);
  session.Register(&two);
  session.Register(&other);
  EXPECT_EQ(session.FindByAlias("ChecksTable2", nullptr), &one);  // "ChecksTabl" collides
  EXPECT_EQ(session.FindByAlias("checkstable1", &one), nullptr);  // except is skipped
  EXPECT_EQ(session.FindByAlias("PAYMENTS", nullptr), &two);
  // "Payment" is shorter than the ten characters compared, so the whole names count and it does
  // not match "Payments".
  EXPECT_EQ(session.FindByAlias("Payment", nullptr), nullptr);
  session.Unregister(&two);
  EXPECT_EQ(session.FindByAlias("Payments", nullptr), nullptr);
}

TEST(MessagesTest, LoadKsTextGivesTheNumberedTextOrNothing) {
  EXPECT_EQ(LoadKsText(57355), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(LoadKsText(57620), "Lock failed [%s]");
  EXPECT_EQ(LoadKsText(12345), "");
}

TEST(MessagesTest, RaiseKsErrorFormatsWithTheArgumentsAsTheEnginesException) {
  try {
    RaiseKsError(57352, {"x", "payee"});
    FAIL();
  } catch (const EKestrelError& e) {
    EXPECT_STREQ(e.what(), "Invalid field type 'x' for 'payee'");
  }
  try {
    RaiseKsError(57354);
    // Caught through the base class here: callers that know only std::runtime_error still receive
    // the engine's exception.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
  }
}

TEST(MessagesTest, FormatKsTextKeepsPercentSignsAndMissingArguments) {
  // The doubled percent sign becomes one, the first %s takes "a", and the second has no argument
  // and stays as written.
  EXPECT_EQ(FormatKsText("100%% of '%s' and '%s'", {"a"}), "100% of 'a' and '%s'");
}

TEST(MessagesTest, ShowKsWarningShowsOnlyInWarningMode2) {
  std::vector<std::string> shown;
  SetKsWarningHandler([&](const std::string& text) { shown.push_back(text); });
  ASSERT_EQ(WarningMode(), 2);
  ShowKsWarning(57620, {"_Post"});
  SetWarningMode(1);
  ShowKsWarning(57602);
  SetWarningMode(2);
  // The handler holds a reference to the local vector, so it must be removed before the test
  // returns.
  SetKsWarningHandler(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"Lock failed [_Post]"}));
}

struct StartupCase {
  const char* name;
  TKsSystemFormats formats;
  int dateType;
  bool centuryOn;
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {
 protected:
  // Puts the default formats back after each case, so that no later test runs with another
  // system's settings.
  void TearDown() override { InitComponentLayer({}); }
};

TEST_P(StartupTest, DateFormatAndCenturyComeFromTheShortDateFormat) {
  const StartupCase& c = GetParam();
  InitComponentLayer(c.formats);
  EXPECT_EQ(DateType(), c.dateType);
  // The century follows the year's digits: "dd/MM/yy" gives false, "dd.MM.yyyy" gives true. The
  // type needs both order and separator, so "dd-MM-yyyy" gives 3 while "dd MM yyyy" falls to 0.
  EXPECT_EQ(CenturyOn(), c.centuryOn);
  EXPECT_EQ(SystemFormats().decimalSeparator, c.formats.decimalSeparator);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, StartupTest,
    ::testing::Values(
        StartupCase{"GermanDayFirstDotsFourDigitYear", {"dd.MM.yyyy", '.', ',', '.'}, 5, true},
        StartupCase{"UsMonthFirst", {"M/d/yyyy", '/', '.', ','}, 0, true},
        StartupCase{"BritishTwoDigitYear", {"dd/MM/yy", '/', '.', ','}, 2, false},
        StartupCase{"DayFirstDashes", {"dd-MM-yyyy", '-', '.', ','}, 3, true},
        StartupCase{"YearFirst", {"yyyy-MM-dd", '-', '.', ','}, 1, true},
        StartupCase{"DayFirstOtherSeparator", {"dd MM yyyy", ' ', '.', ','}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupTest2, AppliedDateFormatRewritesTheSystemShortDateFormat) {
  InitComponentLayer({"d.M.yyyy", '.', ',', '.'});
  EXPECT_EQ(SystemFormats().shortDateFormat, ShortDateFormat());
  EXPECT_EQ(SystemFormats().dateSeparator, '.');
  InitComponentLayer({});
  EXPECT_EQ(SystemFormats().shortDateFormat, "M/d/yyyy");
}

TEST(StartupTest2, LogicalWordsAndSessionExistAfterStartUp) {
  InitComponentLayer({});
  EXPECT_EQ(YesWord(), "yes");
  EXPECT_EQ(NoWord(), "no");
  EXPECT_EQ(TrueWord(), "true");
  EXPECT_EQ(FalseWord(), "false");
  ASSERT_NE(Session(), nullptr);
  ShutdownComponentLayer();
  EXPECT_EQ(Session(), nullptr);
  // Leaves a session in place again for the tests that run afterwards.
  InitComponentLayer({});
}

// The component layer's state lives in the engine: starting the engine again puts every
// part of it back to its start-up value.
TEST(StartupTest2, StartingTheEngineResetsTheComponentLayer) {
  InitComponentLayer({"d.M.yyyy", '.', ',', '.'});
  SetWarningMode(1);
  SetKsWarningHandler([](const std::string&) {});
  // An empty lambda still makes the routine count as set, so the later false proves that it was
  // reset.
  IndexRoutines().closeIndexes = [] {};
  StartEngine();
  EXPECT_EQ(WarningMode(), 2);
  // StartEngine alone leaves no session; InitComponentLayer creates it.
  EXPECT_EQ(Session(), nullptr);
  EXPECT_EQ(SystemFormats().shortDateFormat, "M/d/yyyy");
  EXPECT_FALSE(IndexRoutines().closeIndexes);
  InitComponentLayer({});
}

}  // namespace
}  // namespace payquill
