// Hostile input to quilldb: file names that hold option words, blanks, quotes and letters
// beyond ASCII; field definitions, dates and find keys that are not what they claim; typed
// text against a code page 437 table; memo texts that are long, many-lined, end with a line
// break or hold a byte that ends a memo's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/json.h"
#include "tools/quilldb_fixture.h"

namespace payquill::tools {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs python3 with `args`; its exit status and standard output.
QuilldbResult RunPython(const std::vector<std::string>& args, const std::string& outputFile) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    std::vector<std::string> all{PAYQUILL_PYTHON};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  QuilldbResult r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Bytes(outputFile);
  return r;
}

// The JSON value of `field` in a dump line.
JsonValue ValueOf(const std::string& line, const std::string& field) {
  const auto object = ParseJsonObject(line, nullptr);
  EXPECT_TRUE(object) << line;
  if (!object) return JsonNull{};
  for (const auto& [name, value] : *object) {
    if (name == field) return value;
  }
  ADD_FAILURE() << "no " << field << " in " << line;
  return JsonNull{};
}

class QuilldbInputsTest : public QuilldbFixture {
 protected:
  // Every NOTE text of `table` as python3-dbfread reads it, one JSON string a line, in
  // record order (deleted records included).
  std::vector<std::string> DbfreadNotes(const std::string& table) {
    const std::string script = Path("notes.py");
    {
      std::ofstream py(script);
      py << "import json, sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict')\n"
            "rs = sorted([(r['N'], r['NOTE']) for r in list(t.records) + list(t.deleted)])\n"
            "for n, note in rs: print(json.dumps(note))\n";
    }
    const QuilldbResult r = RunPython({script, table}, Path("notes.out"));
    EXPECT_EQ(r.rc, 0) << "python3-dbfread is needed (scripts/deps installs it)";
    return Lines(r.out);
  }
};

// Names a user may give: every command takes them as they are, and nothing else is opened
// or changed (a table "data.dbf" beside "data exclusive.dbf" is left alone).
TEST_F(QuilldbInputsTest, TableAndIndexNamesArePathsInEveryCommand) {
  struct Case {
    std::string table;  // as given
    std::string file;   // the table's file
    std::string index;  // as given
    std::string indexFile;
  };
  fs::create_directories(Path("my exclusive alias folder"));
  const Case cases[] = {
      {"data exclusive.dbf", "data exclusive.dbf", "by name unique.ndx", "by name unique.ndx"},
      {"x alias y", "x alias y.DBF", "i exclusive alias z", "i exclusive alias z.NDX"},
      {" lead and trail .dbf", " lead and trail .dbf", " n .ndx", " n .ndx"},
      {"it's \"quoted\".dbf", "it's \"quoted\".dbf", "q\"uote's.ndx", "q\"uote's.ndx"},
      {"Müller straße.dbf", "Müller straße.dbf", "Müller unique.ndx", "Müller unique.ndx"},
      {"my exclusive alias folder/t EXCLUSIVE.DBF", "my exclusive alias folder/t EXCLUSIVE.DBF",
       "my exclusive alias folder/u descending", "my exclusive alias folder/u descending.NDX"},
  };
  // What the tool once opened instead.
  ASSERT_EQ(Run({"create", Path("data.dbf"), "NAME,C,10"}).rc, 0);
  ASSERT_EQ(Run({"append", Path("data.dbf")}, "{\"NAME\": \"gone?\", \"_deleted\": true}\n").rc, 0);
  const std::string decoy = Bytes(Path("data.dbf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string table = Path(c.table), index = Path(c.index);
    auto ok = [](const QuilldbResult& r) { return r.rc == 0 ? std::string() : r.err; };
    ASSERT_EQ(ok(Run({"create", table, "NAME,C,10", "N,N,4", "NOTE,M"})), "");
    ASSERT_TRUE(fs::exists(Path(c.file)));
    ASSERT_TRUE(fs::exists(
        fs::path(Path(c.file))
            .replace_extension(fs::path(c.file).extension() == ".dbf" ? ".dbt" : ".DBT")));
    ASSERT_EQ(ok(Run({"append", table},
                     "{\"NAME\": \"b\", \"N\": 1, \"NOTE\": \"one\"}\n"
                     "{\"NAME\": \"a\", \"N\": 2, \"_deleted\": true}\n"
                     "{\"NAME\": \"b\", \"N\": 3, \"NOTE\": \"three\"}\n")),
              "");
    EXPECT_NE(Run({"info", table}).out.find("records: 3"), std::string::npos);
    EXPECT_EQ(Lines(Run({"dump", table}).out).size(), 3u);
    EXPECT_EQ(ok(Run({"replace", table, "3"}, "{\"NAME\": \"c\"}")), "");
    EXPECT_EQ(Run({"eval", table, "NAME"}).out, "1\tb         \n2\ta         \n3\tc         \n");
    // The index is built where it was named, and no word of its name makes it unique.
    ASSERT_EQ(ok(Run({"index", table, index, "NAME"})), "");
    ASSERT_TRUE(fs::exists(Path(c.indexFile)));
    ASSERT_EQ(ok(Run({"replace", table, "3", "--index", index}, "{\"NAME\": \"d\"}")), "");
    EXPECT_EQ(Run({"order", table, index}).out, "2\n1\n3\n");
    EXPECT_EQ(Run({"find", table, index, "b"}).out, "1\n");
    EXPECT_EQ(ok(Run({"check", table, index})), "");
    EXPECT_EQ(ok(Run({"reindex", table, index})), "");
    EXPECT_EQ(ok(Run({"append", table, "--index", index}, "{\"NAME\": \"a\", \"N\": 4}\n")), "");
    EXPECT_EQ(ok(Run({"pack", table, "--index", index})), "");
    EXPECT_EQ(Run({"order", table, index}).out, "3\n1\n2\n");
    EXPECT_EQ(ok(Run({"check", table, index})), "");
    EXPECT_EQ(Lines(Run({"dump", table}).out).size(), 3u);
  }
  EXPECT_EQ(Bytes(Path("data.dbf")), decoy);
  // The name alone, without its blanks, is another file, which does not exist.
  EXPECT_EQ(Run({"info", Path("lead and trail .dbf")}).rc, 1);
}

// The table the name stands for is packed or nothing is; never a table the name only
// begins with.
TEST_F(QuilldbInputsTest, PackOfAMissingTableWithOptionWordsInItsNameTouchesNoOtherTable) {
  ASSERT_EQ(Run({"create", Path("data.dbf"), "NAME,C,10"}).rc, 0);
  ASSERT_EQ(Run({"append", Path("data.dbf")},
                "{\"NAME\": \"kept\"}\n{\"NAME\": \"deleted\", \"_deleted\": true}\n")
                .rc,
            0);
  const std::string before = Bytes(Path("data.dbf"));
  for (const char* name : {"data exclusive.dbf", "data alias x.dbf", "data EXCLUSIVE"}) {
    const QuilldbResult r = Run({"pack", Path(name)});
    EXPECT_EQ(r.rc, 1) << name;
    EXPECT_NE(r.err.find("Failure to open " + Path(name)), std::string::npos) << r.err;
  }
  EXPECT_EQ(Bytes(Path("data.dbf")), before);
}

TEST_F(QuilldbInputsTest, CreateRefusesDefinitionsThatAreNotWhatTheySay) {
  struct Case {
    std::vector<std::string> fields;
    std::string says;
  } const cases[] = {
      {{"A,C,1e1"}, "bad length"},
      {{"A,C,10x"}, "bad length"},
      {{"A,C,-1"}, "bad length"},
      {{"A,C,256"}, "bad length"},
      {{"A,N,8,2.5"}, "bad decimals"},
      {{"A,C, 5"}, "bad length"},
      {{"A,C,5", "a,N,3"}, "field name A given twice"},
      {{"LONGNAME_AB,C,5", "longname_ac,C,5"}, "given twice"},
      {{"A,N,3,3"}, "decimals must be below the length"},
      {{"A,F,3,5"}, "decimals must be below the length"},
      {{"A,C"}, "needs a length"},
      {{" ,C,5"}, "empty field name"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"create", Path("t.dbf")};
    args.insert(args.end(), c.fields.begin(), c.fields.end());
    const QuilldbResult r = Run(args);
    EXPECT_EQ(r.rc, 2) << c.fields[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.fields[0] << ": " << r.err;
    EXPECT_FALSE(fs::exists(Path("t.dbf"))) << c.fields[0];
  }
  ASSERT_EQ(Run({"create", Path("t.dbf"), "A,C,10", "B,N,4,3", "C,D", "D,L", "E,M"}).rc, 0);
  EXPECT_NE(Run({"info", Path("t.dbf")}).out.find("  B          N   4  3"), std::string::npos);
}

TEST_F(QuilldbInputsTest, FindRefusesKeysThatCannotBeKeysOfTheIndex) {
  const std::string table = Path("t.dbf");
  ASSERT_EQ(Run({"create", table, "V,N,8,2", "BORN,D"}).rc, 0);
  ASSERT_EQ(Run({"append", table},
                "{\"V\": 12.5, \"BORN\": \"1999-03-15\"}\n{\"V\": 0, \"BORN\": null}\n")
                .rc,
            0);
  ASSERT_EQ(Run({"index", table, Path("v.ndx"), "V"}).rc, 0);
  ASSERT_EQ(Run({"index", table, Path("d.ndx"), "BORN"}).rc, 0);
  struct Case {
    const char* index;
    const char* key;
    int rc;
    const char* out;
  } const cases[] = {
      {"v.ndx", "nan", 2, ""},           {"v.ndx", "12.5x", 2, ""},
      {"v.ndx", "inf", 2, ""},           {"v.ndx", "", 2, ""},
      {"v.ndx", "abc", 2, ""},           {"v.ndx", "1e400", 2, ""},
      {"v.ndx", "12.5 0", 2, ""},        {"v.ndx", "0x10", 2, ""},
      {"v.ndx", "12.5", 0, "1\n"},       {"v.ndx", " +12.50 ", 0, "1\n"},
      {"v.ndx", "0", 0, "2\n"},          {"v.ndx", "7", 1, ""},
      {"d.ndx", "2024-02-30", 2, ""},    {"d.ndx", "1999-3-15", 2, ""},
      {"d.ndx", "nan", 2, ""},           {"d.ndx", "1999-03-15", 0, "1\n"},
      {"d.ndx", "1999.03.15", 0, "1\n"}, {"d.ndx", "", 0, "2\n"},
  };
  for (const Case& c : cases) {
    const QuilldbResult r = Run({"find", table, Path(c.index), c.key});
    EXPECT_EQ(r.rc, c.rc) << c.index << " '" << c.key << "': " << r.err;
    EXPECT_EQ(r.out, c.out) << c.index << " '" << c.key << "'";
    if (c.rc == 2) EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
  }
}

// Only a day of the calendar (or blank) is stored in a date field; other texts are refused
// with the line that held them, and the table stays readable by other programs.
TEST_F(QuilldbInputsTest, DatesThatNameNoDayAreRefused) {
  const std::string table = Path("t.dbf");
  ASSERT_EQ(Run({"create", table, "BORN,D", "NOTE,M"}).rc, 0);
  for (const char* bad : {"+026-02-03", " 999-01-01", "2024-02-30", "0000-01-01", "2024-1-01",
                          "20240101", "2024-01-01 ", "2024/01/01", "１９９９-01-01", "2023-02-29",
                          "2024-13-01", "2024-00-10", "2024-01-00"}) {
    const QuilldbResult r =
        Run({"append", table}, "{\"BORN\": \"" + std::string(bad) + "\", \"NOTE\": \"x\"}\n");
    EXPECT_EQ(r.rc, 1) << bad;
    EXPECT_NE(r.err.find("line 1: BORN: a date \"YYYY-MM-DD\" is expected"), std::string::npos)
        << r.err;
  }
  EXPECT_NE(Run({"info", table}).out.find("records: 0"), std::string::npos);
  ASSERT_EQ(Run({"append", table},
                "{\"BORN\": \"2024-02-29\"}\n{\"BORN\": \"0001-01-01\"}\n"
                "{\"BORN\": \"9999-12-31\"}\n{\"BORN\": \"\"}\n")
                .rc,
            0);
  EXPECT_EQ(Run({"replace", table, "1"}, "{\"BORN\": \"+026-02-03\"}").rc, 1);
  EXPECT_EQ(Run({"eval", table, "DTOS(BORN)"}).out,
            "1\t20240229\n2\t00010101\n3\t99991231\n4\t        \n");
  const std::string script = Path("dates.py");
  std::ofstream(script) << "import sys, dbfread\n"
                           "for r in dbfread.DBF(sys.argv[1]): print(r['BORN'])\n";
  const QuilldbResult py = RunPython({script, table}, Path("dates.out"));
  ASSERT_EQ(py.rc, 0) << "python3-dbfread is needed (scripts/deps installs it)";
  EXPECT_EQ(py.out, "2024-02-29\n0001-01-01\n9999-12-31\nNone\n");
}

// Expressions and keys are typed in UTF-8; the table holds code page 437.
TEST_F(QuilldbInputsTest, TypedTextMeetsTheTablesCodePage) {
  const std::string table = Path("t.dbf");
  ASSERT_EQ(Run({"create", table, "NAME,C,10"}).rc, 0);
  ASSERT_EQ(
      Run({"append", table}, "{\"NAME\": \"Müller\"}\n{\"NAME\": \"é\"}\n{\"NAME\": \"Zoë\"}\n").rc,
      0);
  struct Case {
    const char* expression;
    const char* out;
  } const cases[] = {
      {"NAME='Müller'", "1\t.T.\n2\t.F.\n3\t.F.\n"},
      {"LEN('é')", "1\t1.00\n2\t1.00\n3\t1.00\n"},
      {"LEN(TRIM(NAME))", "1\t6.00\n2\t1.00\n3\t3.00\n"},
      {"'é'+TRIM(NAME)", "1\téMüller\n2\téé\n3\téZoë\n"},
      {"AT('ë', NAME)", "1\t0.00\n2\t0.00\n3\t3.00\n"},
  };
  for (const Case& c : cases) {
    const QuilldbResult r = Run({"eval", table, c.expression});
    EXPECT_EQ(r.rc, 0) << c.expression << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.expression;
  }
  ASSERT_EQ(Run({"index", table, Path("n.ndx"), "NAME"}).rc, 0);
  EXPECT_EQ(Run({"find", table, Path("n.ndx"), "Müller"}).out, "1\n");
  EXPECT_EQ(Run({"find", table, Path("n.ndx"), "Zoë"}).out, "3\n");
  EXPECT_EQ(Run({"find", table, Path("n.ndx"), "Mü"}).out, "1\n");
  // A literal in an index expression is stored in the table's code page too.
  ASSERT_EQ(Run({"index", table, Path("e.ndx"), "IIF(NAME='Müller', 'ü', 'x')+NAME"}).rc, 0);
  EXPECT_EQ(Run({"order", table, Path("e.ndx")}).out, "3\n2\n1\n");
  EXPECT_EQ(Run({"find", table, Path("e.ndx"), "üMüller"}).out, "1\n");
  EXPECT_EQ(Run({"check", table, Path("e.ndx")}).rc, 0);
}

// dump prints a memo's text as it was appended, so that dump and append into an empty
// table of the same fields give the same texts again, in both memo formats, and other
// programs read the same texts.
TEST_F(QuilldbInputsTest, MemoTextsComeBackExactlyThroughDumpAndAppend) {
  std::string words;
  while (words.size() < 400) words += "word" + std::to_string(words.size()) + " ";
  std::string big;  // a little over 1 MB in 20000 lines
  for (int i = 0; big.size() < (1 << 20); ++i) big += std::string(50, 'a' + i % 26) + "\r\n";
  std::string many;  // more lines than an editor's line list holds
  for (int i = 0; i < 1500; ++i) many += "line " + std::to_string(i) + "\r\n";
  const std::vector<std::string> texts = {
      std::string(300, 'x'),                 // one line without a blank, longer than 254
      words,                                 // one long line of words
      "two lines\r\nend with a break\r\n",   // a trailing CR LF
      "\r\n\r\n",                            // nothing but breaks
      "soft\u00ec\nbreak and \u00ec alone",  // 0x8D (a soft return to editors) and LF
      "cr alone\rstays",                     // a CR without LF
      many,
      big,
      "",
  };
  for (const std::string format : {"3", "4"}) {
    SCOPED_TRACE("memo format " + format);
    const std::string first = Path("first" + format + ".dbf");
    const std::string second = Path("second" + format + ".dbf");
    for (const std::string* t : {&first, &second}) {
      ASSERT_EQ(Run({"create", *t, "--memo-format", format, "N,N,3", "NOTE,M"}).rc, 0);
    }
    std::string input;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      input += "{\"N\": " + std::to_string(i) + ", \"NOTE\": " + JsonString(texts[i]) + "}\n";
    }
    const QuilldbResult appended = Run({"append", first}, input);
    ASSERT_EQ(appended.rc, 0) << appended.err;
    const QuilldbResult dumped = Run({"dump", first});
    ASSERT_EQ(dumped.rc, 0) << dumped.err;
    const std::vector<std::string> lines = Lines(dumped.out);
    ASSERT_EQ(lines.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const JsonValue note = ValueOf(lines[i], "NOTE");
      // An empty text is stored as no memo at all.
      if (texts[i].empty()) {
        EXPECT_EQ(note, JsonValue(JsonNull{}));
        continue;
      }
      const auto* text = std::get_if<std::string>(&note);
      ASSERT_NE(text, nullptr) << i;
      EXPECT_EQ(text->size(), texts[i].size()) << i;
      EXPECT_TRUE(*text == texts[i]) << i;
    }
    ASSERT_EQ(Run({"append", second}, dumped.out).rc, 0);
    EXPECT_EQ(Run({"dump", second}).out, dumped.out);
    // python3-dbfread reads the same texts.
    const std::vector<std::string> theirs = DbfreadNotes(first);
    ASSERT_EQ(theirs.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].empty()) continue;
      const auto parsed = ParseJsonObject("{\"t\": " + theirs[i] + "}", nullptr);
      ASSERT_TRUE(parsed) << theirs[i].substr(0, 80);
      EXPECT_TRUE((*parsed)[0].second == JsonValue(texts[i])) << i;
    }
  }
}

// A byte that ends a memo's text in the memo file is refused, never stored cut: U+001A in
// dBASE III (its texts run up to it), U+001F in dBASE IV (readers stop at it); dBASE IV
// texts are delimited by their length, so U+001A is stored whole there.
TEST_F(QuilldbInputsTest, MemoTextsHoldingAnEndByteAreRefusedNotCut) {
  struct Case {
    const char* format;
    const char* text;  // as JSON
    bool stored;
    const char* says;
  } const cases[] = {
      {"3", "a\\u001ab", false, "U+001A"}, {"3", "\\u001a", false, "U+001A"},
      {"3", "a\\u001fb", true, ""},        {"4", "a\\u001fb", false, "U+001F"},
      {"4", "a\\u001ab\\u001a", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.text);
    const std::string table = Path("t.dbf");
    fs::remove(table);
    ASSERT_EQ(Run({"create", table, "--memo-format", c.format, "N,N,3", "NOTE,M"}).rc, 0);
    ASSERT_EQ(Run({"append", table}, "{\"N\": 1, \"NOTE\": \"before\"}\n").rc, 0);
    const std::string dbt = Bytes(Path("t.dbt")), dbf = Bytes(table);
    const std::string line = std::string("{\"N\": 2, \"NOTE\": \"") + c.text + "\"}";
    const QuilldbResult appended = Run({"append", table}, line + "\n");
    const QuilldbResult replaced = Run({"replace", table, "1"}, line);
    if (!c.stored) {
      EXPECT_EQ(appended.rc, 1);
      EXPECT_NE(
          appended.err.find(std::string("line 1: NOTE: the text holds the character ") + c.says),
          std::string::npos)
          << appended.err;
      EXPECT_EQ(replaced.rc, 1);
      EXPECT_EQ(Bytes(Path("t.dbt")), dbt);
      EXPECT_EQ(Bytes(table), dbf);
      continue;
    }
    ASSERT_EQ(appended.rc, 0) << appended.err;
    ASSERT_EQ(replaced.rc, 0) << replaced.err;
    const std::vector<std::string> lines = Lines(Run({"dump", table}).out);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) {
      EXPECT_NE(l.find(std::string("\"NOTE\": \"") + c.text + "\""), std::string::npos) << l;
    }
  }
}

}  // namespace
}  // namespace payquill::tools
