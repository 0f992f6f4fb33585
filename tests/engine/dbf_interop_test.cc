// Data files written here must read the same in independent dBASE readers (Debian's
// python3-dbfread, python3-dbf and Perl XBase), and files those tools write must read the
// same here. The peers run as separate processes; their output is one line per field and
// one line per record in a common text form:
//   F|<name>|<type>|<length>|<decimals>
//   <L live / D deleted>|<name>|<amount %.2f>|<qty>|<T/F/None>|<YYYYMMDD or None>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/dbf_create.h"
#include "engine/dbf_file.h"
#include "engine/number_text.h"
#include "engine_test_support.h"

namespace payquill {
namespace {

// Debian's Python modules are installed for the system interpreter, which need not be the
// python3 first on the PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Runs a command and returns what it printed. The pipe is read to its end before pclose, which
// waits for the process and gives its exit status. A peer that is not installed or that stops with
// an error therefore fails the test, with its output in the message.
std::string RunPeer(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

// The temporary stream is destroyed at the end of its statement, so the script is flushed and
// closed before a peer is started on it.
std::string WriteScript(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// A multiset ignores the order of lines but still counts duplicates. The order has to be ignored
// because the dbfread script prints all live records before the deleted ones.
std::multiset<std::string> Lines(const std::string& text) {
  std::multiset<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// Iterating the table yields live records alone, so the deleted ones need a second loop. The
// options make dbfread raise an error on a missing memo file or an undecodable text instead of
// passing over it.
constexpr const char* kDbfreadReader = R"PY(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], ignore_missing_memofile=False, char_decode_errors='strict')
for f in t.fields:
    print('F|%s|%s|%d|%d' % (f.name, f.type, f.length, f.decimal_count))
def line(flag, r):
    amount = 'None' if r['AMOUNT'] is None else '%.2f' % r['AMOUNT']
    paid = 'None' if r['PAID'] is None else ('T' if r['PAID'] else 'F')
    born = 'None' if r['BORN'] is None else r['BORN'].strftime('%Y%m%d')
    print('%s|%s|%s|%s|%s|%s' % (flag, r['NAME'], amount, r['QTY'], paid, born))
for r in t:
    line('L', r)
for r in t.deleted:
    line('D', r)
)PY";

// This library iterates deleted records too and hands back padded texts, hence the flag test and
// the strip. Field names are put in upper case to match the common form.
constexpr const char* kDbfReader = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for name in t.field_names:
    info = t.field_info(name)
    print('F|%s|%s|%d|%d' % (name.upper(), chr(info[0]), info[1], info[2]))
for r in t:
    amount = 'None' if r.amount is None else '%.2f' % r.amount
    paid = 'None' if r.paid is None else ('T' if r.paid else 'F')
    born = 'None' if not r.born else r.born.strftime('%Y%m%d')
    print('%s|%s|%s|%s|%s|%s' % ('D' if dbf.is_deleted(r) else 'L', r.name.strip(), amount, r.qty, paid, born))
t.close()
)PY";

// last_record is the highest zero-based index, not a count. Fields without decimals may give
// undef, printed as 0, and adding 0 to the quantity turns it into a plain number.
constexpr const char* kXbaseReader = R"PL(
use strict; use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @n = $t->field_names; my @ty = $t->field_types; my @l = $t->field_lengths; my @d = $t->field_decimals;
for my $i (0..$#n) { print "F|$n[$i]|$ty[$i]|$l[$i]|", ($d[$i] // 0), "\n"; }
for my $i (0..$t->last_record) {
  my ($del, $name, $amount, $qty, $paid, $born) = $t->get_record($i, qw(NAME AMOUNT QTY PAID BORN));
  die $t->errstr unless defined $del;
  $amount = defined $amount ? sprintf('%.2f', $amount) : 'None';
  $qty = defined $qty ? $qty + 0 : 'None';
  $paid = defined $paid ? ($paid ? 'T' : 'F') : 'None';
  $born = (defined $born && $born =~ /\d{8}/) ? $born : 'None';
  print(($del ? 'D' : 'L'), "|$name|$amount|$qty|$paid|$born\n");
}
)PL";

struct Row {
  bool deleted;
  std::string name;
  double amount;
  int qty;
  char paid;         // 'T', 'F' or ' '
  std::string born;  // YYYYMMDD or eight spaces
};

// Expected() and the two peer writing scripts repeat these values by hand, so a change here must
// be made there as well. The rows include a deleted record, a negative amount, a quantity that
// fills its 5 digits and a blank date.
const Row kRows[] = {
    {false, "Ann Smith", 1234.5, 7, 'T', "20240704"},
    {true, "Bob", -3.25, 0, 'F', "19991231"},
    {false, "Zed", 0.0, 12345, 'F', "        "},
};

class DbfInteropTest : public testing::EngineTest {
 protected:
  // Writes the table NAME C 20, AMOUNT N 10 2, QTY N 5 0, PAID L, BORN D, NOTE M with
  // the engine.
  void WriteWithEngine(const std::string& path) {
    // Names are given in lower case while Expected() has them in upper case, so the engine's
    // conversion is checked too.
    const TFieldDesc fields[] = {{"name", 'C', 20, 0}, {"amount", 'N', 10, 2},
                                 {"qty", 'N', 5, 0},   {"paid", 'L', 1, 0},
                                 {"born", 'D', 8, 0},  {"note", 'M', 10, 0}};
    TDbfHandle h;
    CreateDbf(h, path, fields);
    // A failed assertion ends this helper only; the calling test goes on and then fails on its
    // comparison.
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    h.fileName = path;
    OpenDBF(h);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    for (const Row& row : kRows) {
      std::string name = row.name;
      name.resize(20, ' ');
      // The parts follow the field order without separators: 1 + 20 + 10 + 5 + 1 + 8 + 10 = 55
      // bytes. Ten spaces in NOTE mean that the record has no memo.
      const std::string rec = std::string(" ") + name + FormatNumberField(row.amount, 10, 2) +
                              FormatIntegerField(row.qty, 5) + row.paid + row.born +
                              std::string(10, ' ');
      ASSERT_EQ(rec.size(), h.record.size());
      std::copy(rec.begin(), rec.end(), h.record.begin());
      PutDbfRecord(h, h.recordCount + 1);
      // The record is first appended live and then marked, so peers also see the result of the
      // single-byte flag write.
      if (row.deleted) {
        h.record[0] = '*';
        PutDbfDeletionFlag(h, h.recordCount);
      }
    }
    // Closing writes the final count and the end marker, without which a peer could not see the
    // rows.
    CloseDbf(h);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  }

  // The field and record lines that each reader should print. Tables written by the peers have no
  // NOTE field, so their tests leave its line out.
  std::multiset<std::string> Expected(bool withMemo) {
    std::multiset<std::string> lines = {"F|NAME|C|20|0", "F|AMOUNT|N|10|2", "F|QTY|N|5|0",
                                        "F|PAID|L|1|0", "F|BORN|D|8|0"};
    if (withMemo) lines.insert("F|NOTE|M|10|0");
    lines.insert("L|Ann Smith|1234.50|7|T|20240704");
    lines.insert("D|Bob|-3.25|0|F|19991231");
    // The eight spaces of the blank date become None, while the zero amount stays a number.
    lines.insert("L|Zed|0.00|12345|F|None");
    return lines;
  }
};

TEST_F(DbfInteropTest, EngineFilesReadTheSameInDbfread) {
  const std::string path = Path("engine.dbf");
  WriteWithEngine(path);
  const std::string script = WriteScript(dir_.string(), "read.py", kDbfreadReader);
  // Standard error is merged into the output, so a script's error text appears in the failure
  // message.
  EXPECT_EQ(Lines(RunPeer(std::string(kPython) + " " + script + " " + path + " 2>&1")),
            Expected(true));
}

// Tables created here say which code page their texts are in (language driver 0x01, code
// page 437), so a reader that honours the byte decodes "Müller" without being told.
TEST_F(DbfInteropTest, CreatedTablesNameCodePage437ForReadersThatHonourIt) {
  const std::string path = Path("cp.dbf");
  const TFieldDesc fields[] = {{"name", 'C', 10, 0}};
  TDbfHandle h;
  CreateDbf(h, path, fields);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // Byte 29 of the header holds the language driver.
  EXPECT_EQ(testing::ReadFileBytes(path)[29], 0x01);
  h.fileName = path;
  OpenDBF(h);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  // The flag, 6 letters and 4 spaces make the 11 bytes of the record. The l after \x81 is not a
  // hex digit, so the escape ends where it should.
  const std::string rec = std::string(" M\x81ller    ");  // CP437 0x81 is u with two dots
  std::copy(rec.begin(), rec.end(), h.record.begin());
  PutDbfRecord(h, 1);
  CloseDbf(h);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_EQ(testing::ReadFileBytes(path)[29], 0x01);  // the header update keeps it
  // Printing the UTF-8 bytes as hex keeps the result independent of the locale the script runs in.
  const std::string script = WriteScript(dir_.string(), "names.py", R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], char_decode_errors='strict'):
    print(r['NAME'].encode('utf-8').hex())
)PY");
  // c3bc is the u with two dots; the other bytes are plain ASCII.
  EXPECT_EQ(RunPeer(std::string(kPython) + " " + script + " " + path + " 2>&1"),
            "4dc3bc6c6c6572\n");  // "Müller" in UTF-8
}

// Unlike dbfread, this peer reports live and deleted records in one pass, in file order.
TEST_F(DbfInteropTest, EngineFilesReadTheSameInPythonDbf) {
  const std::string path = Path("engine.dbf");
  WriteWithEngine(path);
  const std::string script = WriteScript(dir_.string(), "read.py", kDbfReader);
  EXPECT_EQ(Lines(RunPeer(std::string(kPython) + " " + script + " " + path + " 2>&1")),
            Expected(true));
}

TEST_F(DbfInteropTest, EngineFilesReadTheSameInPerlXbase) {
  const std::string path = Path("engine.dbf");
  WriteWithEngine(path);
  const std::string script = WriteScript(dir_.string(), "read.pl", kXbaseReader);
  EXPECT_EQ(Lines(RunPeer("perl " + script + " " + path + " 2>&1")), Expected(true));
}

// Reads every record of a peer's file with the engine, in the common text form.
std::multiset<std::string> ReadWithEngine(const std::string& path) {
  // Fields are taken by position, so the file must have NAME, AMOUNT, QTY, PAID and BORN in this
  // order.
  std::multiset<std::string> lines;
  TDbfHandle h;
  h.fileName = path;
  OpenDBF(h);
  EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
  for (const TFieldDesc& f : h.fields) {
    lines.insert("F|" + f.name + "|" + f.type + "|" + std::to_string(f.length) + "|" +
                 std::to_string(f.decimals));
  }
  // Cuts the field out of the current record and trims spaces on both sides, as peers may align
  // their texts differently. An all-blank field gives an empty string.
  auto field = [&](std::size_t i) {
    const TFieldDesc& f = h.fields[i];
    std::string v(h.record.begin() + f.offset, h.record.begin() + f.offset + f.length);
    const auto first = v.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return v.substr(first, v.find_last_not_of(' ') - first + 1);
  };
  for (std::uint32_t r = 1; r <= h.recordCount; ++r) {
    GetDbfRecord(h, r);
    EXPECT_EQ(ErrorCode(), 0) << ErrorMsg();
    char amount[32];
    // strtod gives 0 for an empty text, so a blank amount and a stored zero both print as 0.00.
    std::snprintf(amount, sizeof amount, "%.2f", std::strtod(field(1).c_str(), nullptr));
    // Either T or Y counts as true; anything but those and F, a blank included, becomes None.
    const std::string paid = field(3) == "T" || field(3) == "Y" ? "T"
                             : field(3) == "F"                  ? "F"
                                                                : "None";
    // A blank date trims to length 0, so it fails the test for 8 characters.
    const std::string born = field(4).size() == 8 ? field(4) : "None";
    lines.insert(std::string(h.record[0] == '*' ? "D" : "L") + "|" + field(0) + "|" + amount + "|" +
                 std::to_string(std::atoi(field(2).c_str())) + "|" + paid + "|" + born);
  }
  CloseDbf(h);
  return lines;
}

// The script builds the same three rows as kRows. Its index 1 is zero-based and marks Bob, the
// second record, as deleted.
TEST_F(DbfInteropTest, PythonDbfFilesReadTheSameHere) {
  const std::string path = Path("py.dbf");
  const std::string script = WriteScript(dir_.string(), "write.py", R"PY(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'name C(20); amount N(10,2); qty N(5,0); paid L; born D', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('Ann Smith', 1234.5, 7, True, datetime.date(2024, 7, 4)))
t.append(('Bob', -3.25, 0, False, datetime.date(1999, 12, 31)))
t.append(('Zed', 0, 12345, False, None))
dbf.delete(t[1])
t.close()
)PY");
  // The script prints nothing of interest; the call matters for the file it leaves and for the
  // check of its exit status.
  RunPeer(std::string(kPython) + " " + script + " " + path + " 2>&1");
  EXPECT_EQ(ReadWithEngine(path), Expected(false));
}

// Record numbers are zero-based in this module, so deleting 1 marks Bob. The undef for Zed's date
// has to reach the engine as a blank field.
TEST_F(DbfInteropTest, PerlXbaseFilesReadTheSameHere) {
  const std::string path = Path("pl.dbf");
  const std::string script = WriteScript(dir_.string(), "write.pl", R"PL(
use strict; use XBase;
my $t = XBase->create(name => $ARGV[0], field_names => [qw(NAME AMOUNT QTY PAID BORN)],
  field_types => [qw(C N N L D)], field_lengths => [20, 10, 5, 1, 8],
  field_decimals => [0, 2, 0, 0, 0]) or die XBase->errstr;
$t->set_record(0, 'Ann Smith', 1234.5, 7, 1, '20240704') or die $t->errstr;
$t->set_record(1, 'Bob', -3.25, 0, 0, '19991231') or die $t->errstr;
$t->set_record(2, 'Zed', 0, 12345, 0, undef) or die $t->errstr;
$t->delete_record(1) or die $t->errstr;
$t->close;
)PL");
  RunPeer("perl " + script + " " + path + " 2>&1");
  EXPECT_EQ(ReadWithEngine(path), Expected(false));
}

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

// The build has to define PAYQUILL_FIXTURE_DIR as a string literal, because the path is formed by
// joining adjacent literals.
constexpr const char* kFixtureDir = PAYQUILL_FIXTURE_DIR "/xbase64";

// people3.dbf was written by the xbase64 library; its truth file lists every stored field
// text and deleted flag, computed without any dBASE library.
TEST_F(DbfInteropTest, ReadsTheXbase64FixtureAsItsTruthFileSays) {
  const std::string truth = std::string(kFixtureDir) + "/people3.truth.json";
  // Turns the truth file into comparable lines: one per field, and one per record with its number,
  // flag and raw field texts. Memo fields are listed among the fields, but their contents are left
  // out of the records.
  const std::string script = WriteScript(dir_.string(), "truth.py", R"PY(
import json, sys
t = json.load(open(sys.argv[1]))
names = [f['name'] for f in t['fields'] if f['type'] != 'M']
for f in t['fields']:
    print('F|%s|%s|%d|%d' % (f['name'], f['type'], f['length'], f['decimals']))
for r in t['records']:
    print('R|%d|%s|%s' % (r['recno'], 'D' if r['deleted'] else 'L', '|'.join(r['raw'][n] for n in names)))
)PY");
  const std::multiset<std::string> expected =
      Lines(RunPeer(std::string(kPython) + " " + script + " " + truth + " 2>&1"));
  // Guards against a truth file that yields few or no lines, which would make the comparison mean
  // little.
  ASSERT_GT(expected.size(), 300u);

  // Works on a copy, so the fixture itself stays untouched. Just the .dbf is copied, so opening
  // the table and reading its records must work without the memo file beside it.
  const std::string copy = Path("people3.dbf");
  std::filesystem::copy_file(std::string(kFixtureDir) + "/people3.dbf", copy);
  TDbfHandle h;
  h.fileName = copy;
  OpenDBF(h);
  ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
  EXPECT_TRUE(h.hasMemo);
  std::multiset<std::string> actual;
  for (const TFieldDesc& f : h.fields) {
    actual.insert("F|" + f.name + "|" + f.type + "|" + std::to_string(f.length) + "|" +
                  std::to_string(f.decimals));
  }
  for (std::uint32_t r = 1; r <= h.recordCount; ++r) {
    GetDbfRecord(h, r);
    ASSERT_EQ(ErrorCode(), 0) << ErrorMsg();
    // The record number is part of the line, so records in the wrong order are noticed even though
    // a multiset is compared.
    std::string line = "R|" + std::to_string(r) + "|" + (h.record[0] == '*' ? "D" : "L");
    for (const TFieldDesc& f : h.fields) {
      if (f.type == 'M') continue;
      // The text is taken untrimmed, because the truth file lists the stored bytes with their
      // padding.
      line +=
          "|" + std::string(h.record.begin() + f.offset, h.record.begin() + f.offset + f.length);
    }
    actual.insert(line);
  }
  CloseDbf(h);
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace payquill
