// Memo files written here must read back with the same texts in independent dBASE tools
// (Debian's python3-dbfread and python3-dbf, Perl XBase), and memo files those tools write
// must read back here. Texts travel to and from the peers as hex, one record per line:
//   <name>|<hex of the memo text>        (an absent memo reads as the empty text)
// The texts cover the edges of the block arithmetic: lengths near a multiple of 512 (with
// the two end bytes of dBASE III and the 8-byte header of dBASE IV), empty memos and memos
// of several blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/navigation.h"
#include "engine/record_write.h"
#include "memo/memo_table_support.h"

namespace payquill {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string Hex(std::string_view text) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// A text of exactly `length` bytes: lines of 60 characters joined with CR LF, never ending
// in the middle of a line break.
std::string TextOfLength(std::size_t length) {
  std::string text;
  for (int line = 0; text.size() < length; ++line) {
    if (line > 0) text += "\r\n";
    text +=
        "line " + std::to_string(line) + " " + std::string(52, static_cast<char>('a' + line % 26));
  }
  text.resize(length);
  if (!text.empty() && text.back() == '\r') text.back() = 'z';
  return text;
}

struct Case {
  std::string name;
  std::string text;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {{"TWOLINES", "one\r\ntwo"}, {"EMPTY", ""}, {"SHORT", "x"}};
  for (const std::size_t n : {502, 503, 504, 505, 509, 510, 511, 512, 513, 1022, 1024, 2600}) {
    cases.push_back({"LEN" + std::to_string(n), TextOfLength(n)});
  }
  return cases;
}

std::set<std::string> ExpectedLines() {
  std::set<std::string> lines;
  for (const Case& c : Cases()) lines.insert(c.name + "|" + Hex(c.text));
  return lines;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// Compares record by record and names only what differs (the texts are long).
// `skip` names cases a peer is known to get wrong with files of its own.
void ExpectSameTexts(const std::set<std::string>& actual, const std::set<std::string>& expected,
                     const std::set<std::string>& skip = {}) {
  EXPECT_EQ(actual.size(), expected.size());
  for (const std::string& line : expected) {
    if (actual.count(line) != 0) continue;
    const std::string name = line.substr(0, line.find('|'));
    if (skip.count(name) != 0) continue;
    std::string got = "<missing>";
    for (const std::string& a : actual) {
      if (a.compare(0, name.size() + 1, name + "|") == 0) got = a.substr(name.size() + 1);
    }
    const std::string want = line.substr(name.size() + 1);
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    ADD_FAILURE() << name << ": " << want.size() / 2 << " bytes expected, " << got.size() / 2
                  << " read; first difference at byte " << at / 2 << ": ..."
                  << got.substr(at - std::min<std::size_t>(at, 8), 40);
  }
}

std::string RunPeer(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
  return out;
}

constexpr const char* kDbfreadReader = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='latin-1', ignore_missing_memofile=False):
    print('%s|%s' % (r['NAME'], (r['NOTE'] or '').encode('latin-1').hex()))
)PY";

constexpr const char* kDbfReader = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%s' % (r.name.strip(), (r.note or '').encode('cp1252').hex()))
t.close()
)PY";

constexpr const char* kDbfWriter = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1], 'name C(12); note M', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for line in open(sys.argv[2]):
    name, hexText = line.rstrip('\n').split('|')
    t.append((name, bytes.fromhex(hexText).decode('cp1252')))
t.close()
)PY";

constexpr const char* kXbaseReader = R"PL(
use strict; use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
for my $i (0..$t->last_record) {
  my ($del, $name, $note) = $t->get_record($i, qw(NAME NOTE));
  die $t->errstr unless defined $del;
  $note = '' unless defined $note;
  print "$name|", unpack('H*', $note), "\n";
}
)PL";

constexpr const char* kXbaseWriter = R"PL(
use strict; use XBase;
my $t = XBase->create(name => $ARGV[0], field_names => ['NAME', 'NOTE'],
  field_types => ['C', 'M'], field_lengths => [12, 10], field_decimals => [0, 0],
  version => hex($ARGV[2])) or die XBase->errstr;
open(my $in, '<', $ARGV[1]) or die;
my $i = 0;
while (my $line = <$in>) {
  chomp $line;
  my ($name, $hex) = split /\|/, $line, 2;
  $t->set_record($i++, $name, pack('H*', $hex // '')) or die $t->errstr;
}
$t->close;
)PL";

class MemoInteropTest : public testing::MemoTableTest {
 protected:
  std::string Script(const std::string& name, const char* text) {
    const std::string path = Path(name);
    std::ofstream(path) << text;
    return path;
  }
  // The table "<name>.DBF" with one record per case, memos stored by the engine.
  std::string WriteWithEngine(const std::string& name, std::uint8_t version) {
    CreateNotesTable(name, version);
    EXPECT_TRUE(USE(Path(name) + " exclusive"));
    for (const Case& c : Cases()) {
      ClearRecord();
      testing::SetC("NAME", c.name);
      const std::int32_t ref = testing::WriteNote(c.text);
      EXPECT_GE(ref, 0) << ErrorMsg();
      testing::SetNoteRef(ref);
      Append();
      EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
    }
    USE("");
    return Path(name + ".DBF");
  }
  // Every record of a peer's table, read by the engine.
  std::set<std::string> ReadWithEngine(const std::string& path) {
    std::set<std::string> lines;
    EXPECT_TRUE(USE(path)) << ErrorMsg();
    for (int r = 1; r <= RecCount(); ++r) {
      GO(r);
      std::string name = testing::GetC("NAME");
      name.erase(name.find_last_not_of(' ') + 1);
      lines.insert(name + "|" + Hex(testing::ReadNote(testing::NoteRef())));
    }
    USE("");
    return lines;
  }
  std::string CaseFile() {
    const std::string path = Path("cases.txt");
    std::ofstream out(path);
    for (const Case& c : Cases()) out << c.name << "|" << Hex(c.text) << "\n";
    return path;
  }
};

TEST_F(MemoInteropTest, Dbase3MemosReadTheSameInDbfread) {
  const std::string table = WriteWithEngine("e3", 0x83);
  ExpectSameTexts(Lines(RunPeer(std::string(kPython) + " " + Script("r.py", kDbfreadReader) + " " +
                                table + " 2>&1")),
                  ExpectedLines());
}

TEST_F(MemoInteropTest, Dbase4MemosReadTheSameInDbfread) {
  const std::string table = WriteWithEngine("e4", 0x8B);
  ExpectSameTexts(Lines(RunPeer(std::string(kPython) + " " + Script("r.py", kDbfreadReader) + " " +
                                table + " 2>&1")),
                  ExpectedLines());
}

TEST_F(MemoInteropTest, Dbase3MemosReadTheSameInPythonDbf) {
  const std::string table = WriteWithEngine("e3", 0x83);
  ExpectSameTexts(Lines(RunPeer(std::string(kPython) + " " + Script("r.py", kDbfReader) + " " +
                                table + " 2>&1")),
                  ExpectedLines());
}

TEST_F(MemoInteropTest, Dbase3MemosReadTheSameInPerlXbase) {
  const std::string table = WriteWithEngine("e3", 0x83);
  // XBase looks for the two end bytes one block at a time, so it misses them when they
  // straddle a block boundary (a text of 511 bytes); it misreads its own such files too.
  ExpectSameTexts(Lines(RunPeer("perl " + Script("r.pl", kXbaseReader) + " " + table + " 2>&1")),
                  ExpectedLines(), {"LEN511"});
}

TEST_F(MemoInteropTest, Dbase4MemosReadTheSameInPerlXbase) {
  const std::string table = WriteWithEngine("e4", 0x8B);
  ExpectSameTexts(Lines(RunPeer("perl " + Script("r.pl", kXbaseReader) + " " + table + " 2>&1")),
                  ExpectedLines());
}

TEST_F(MemoInteropTest, PythonDbfMemosReadTheSameHere) {
  const std::string table = Path("p3.dbf");
  RunPeer(std::string(kPython) + " " + Script("w.py", kDbfWriter) + " " + table + " " + CaseFile() +
          " 2>&1");
  ExpectSameTexts(ReadWithEngine(table), ExpectedLines());
}

TEST_F(MemoInteropTest, PerlXbaseDbase3MemosReadTheSameHere) {
  const std::string table = Path("x3.dbf");
  RunPeer("perl " + Script("w.pl", kXbaseWriter) + " " + table + " " + CaseFile() + " 3 2>&1");
  ExpectSameTexts(ReadWithEngine(table), ExpectedLines());
}

TEST_F(MemoInteropTest, PerlXbaseDbase4MemosReadTheSameHere) {
  const std::string table = Path("x4.dbf");
  RunPeer("perl " + Script("w.pl", kXbaseWriter) + " " + table + " " + CaseFile() + " 8b 2>&1");
  ExpectSameTexts(ReadWithEngine(table), ExpectedLines());
}

// A memo file another tool wrote keeps working when the engine adds to it.
TEST_F(MemoInteropTest, EngineWritesIntoPeerMemoFilesAndPeersStillReadThem) {
  const std::string table = Path("x4.dbf");
  RunPeer("perl " + Script("w.pl", kXbaseWriter) + " " + table + " " + CaseFile() + " 8b 2>&1");
  ASSERT_TRUE(USE(table + " exclusive"));
  GO(2);  // EMPTY
  testing::SetNoteRef(testing::WriteNote("added here\r\nby the engine"));
  Replace();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  USE("");
  std::set<std::string> expected = ExpectedLines();
  expected.erase("EMPTY|");
  expected.insert("EMPTY|" + Hex("added here\r\nby the engine"));
  ExpectSameTexts(Lines(RunPeer("perl " + Script("r.pl", kXbaseReader) + " " + table + " 2>&1")),
                  expected);
  // dbfread reads the memos XBase wrote with 8 bytes too many (it takes the stored length
  // for the text's), but the one the engine wrote it reads exactly.
  EXPECT_EQ(Lines(RunPeer(std::string(kPython) + " " + Script("r.py", kDbfreadReader) + " " +
                          table + " 2>&1"))
                .count("EMPTY|" + Hex("added here\r\nby the engine")),
            1u);
}

// An empty memo of a dBASE IV file is no memo: a blank reference, as in dBASE III files,
// and the blocks of the text it replaces go back to the free chain. (A zero-length block
// shows as the previous row's memo in spreadsheet programs, which then save it there.)
TEST_F(MemoInteropTest, EmptyDbase4MemoIsStoredAsABlankReference) {
  CreateNotesTable("d4", 0x8B);
  ASSERT_TRUE(USE(Path("d4") + " exclusive"));
  ClearRecord();
  testing::SetC("NAME", "FIRST");
  const std::int32_t first = testing::WriteNote("some text");
  ASSERT_GT(first, 0) << ErrorMsg();
  testing::SetNoteRef(first);
  Append();
  // Emptied in place: the hook that replaces a memo is told its old block.
  std::int32_t emptied = -1;
  ASSERT_TRUE(EditMemo(*CurrentArea(), MemoLines{}, first, &emptied)) << ErrorMsg();
  EXPECT_EQ(emptied, 0);
  testing::SetNoteRef(emptied);
  Replace();
  ClearRecord();
  testing::SetC("NAME", "SECOND");
  EXPECT_EQ(testing::WriteNote(""), 0);
  testing::SetNoteRef(0);
  Append();
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // The next memo takes the block the emptied one gave back.
  GO(2);
  EXPECT_EQ(testing::WriteNote("again"), first);
  USE("");
  const testing::Bytes dbf = testing::ReadFileBytes(Path("d4.DBF"));
  const std::size_t headerLength = dbf[8] | (dbf[9] << 8);
  const std::size_t recordLength = dbf[10] | (dbf[11] << 8);
  for (std::size_t r = 0; r < 2; ++r) {
    const std::size_t note = headerLength + r * recordLength + 1 + 12;
    EXPECT_EQ(std::string(dbf.begin() + note, dbf.begin() + note + 10), std::string(10, ' '))
        << "record " << r + 1;
  }
}

}  // namespace
}  // namespace payquill
