/*
 * Runs the commands of a command-line tool that inspects, creates, fills and packs tables.
 * RunQuilldb guards RunCommand against exceptions; RunCommand prepares the engine settings, picks
 * a command by its name and word count, and closes the databases afterwards. The commands share
 * the engine's current work area, so a table must be opened before its records or fields are read,
 * and USE("") ends that use. Engine calls mostly report trouble through ErrorCode, which is
 * therefore tested after them, and the commands return the exit status: 0, 1 for a failure, 2 for
 * wrong usage.
 */
#include "tools/quilldb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "engine/date_text.h"
#include "engine/dbf_create.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/kestrel_error.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/number_text.h"
#include "engine/pack.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"
#include "platform/cp437.h"
#include "textutil/ascii.h"
#include "textutil/decimal_text.h"
#include "tools/json.h"
#include "tools/quilldb_build.h"
#include "tools/quilldb_eval.h"
#include "tools/quilldb_index.h"
#include "tools/quilldb_record.h"
#include "tools/quilldb_replace.h"

namespace payquill::tools {
namespace {

constexpr std::uint64_t kAppendLockWaitMillis = 30000;

constexpr const char* kUsage =
    "usage: quilldb info TABLE\n"
    "       quilldb dump TABLE\n"
    "       quilldb create TABLE [--memo-format 3|4] NAME,TYPE,LEN,DEC ...\n"
    "       quilldb append TABLE [--exclusive] [--index INDEX...]   (JSON lines on standard "
    "input)\n"
    "       quilldb replace TABLE RECNO [--exclusive] [--index INDEX...]   (one JSON object on\n"
    "               standard input)\n"
    "       quilldb pack TABLE [--index INDEX...]\n"
    "       quilldb eval TABLE EXPR\n"
    "       quilldb order TABLE [--exclusive] INDEX...\n"
    "       quilldb find TABLE INDEX KEY\n"
    "       quilldb check TABLE INDEX...\n"
    "       quilldb index TABLE INDEX EXPR [--unique]\n"
    "       quilldb reindex TABLE INDEX...\n"
    "       quilldb --help | --version\n";

// Prints the engine's error and gives the exit code.
int EngineFailure(std::ostream& err) {
  err << "quilldb: " << ErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
  return 1;
}

std::string TrimRight(std::string s) {
  // For a string of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// `text` as a whole decimal number from `low` to `high`: nothing before or after it.
bool WholeNumber(const std::string& text, int low, int high, int* value) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, *value);
  // The end check refuses trailing text such as 12x, and an empty text fails in from_chars. *value
  // may already be overwritten when this returns false for a number outside the range.
  return r.ec == std::errc{} && r.ptr == end && *value >= low && *value <= high;
}

// The stored text of field n of the current record image.
std::string StoredText(int n) {
  // Field numbers start at 1 while the fields vector starts at 0; n must lie between 1 and
  // FieldCount().
  const TFieldDesc& f = CurrentArea()->dbf.fields[static_cast<std::size_t>(n - 1)];
  const auto& rec = CurrentArea()->dbf.record;
  return std::string(rec.begin() + f.offset, rec.begin() + f.offset + f.length);
}

// A stored number as a JSON number: null when blank or not a number (e.g. "****").
std::string NumberJson(const std::string& stored, int decimals) {
  const std::string t(TrimBlanks(stored));
  if (t.empty()) return "null";
  double v = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over.
  const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
  const auto res = std::from_chars(begin, t.data() + t.size(), v);
  // The whole text has to be consumed, and infinities and NaN are turned away because JSON has no
  // way to write them.
  if (res.ec != std::errc{} || res.ptr != t.data() + t.size() || !std::isfinite(v)) return "null";
  std::string s = ExactFixedText(v, std::max(decimals, 0));
  // Zeros are cut only after a decimal point, so 100 stays 100, while 12.50 becomes 12.5 and 12.00
  // first becomes 12. and then 12.
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value can round to minus zero at the field's decimals; it is written as plain
  // 0.
  if (s == "-0") s = "0";
  return s;
}

// Prints the reason itself on failure, so callers only return 1.
bool OpenTable(const std::string& table, std::ostream& err, bool exclusive = false) {
  if (!UseFile(table, {.exclusive = exclusive})) {
    EngineFailure(err);
    return false;
  }
  return true;
}

int Info(const std::string& table, std::ostream& out, std::ostream& err) {
  if (!OpenTable(table, err)) return 1;
  // This refers into the current work area, so it is used only before USE("") below.
  const TDbfHandle& h = CurrentArea()->dbf;
  char version[8];
  std::snprintf(version, sizeof version, "0x%02X", h.header[0]);
  out << "version: " << version << "\n"
      << "records: " << RecCount() << "\n"
      << "header length: " << h.headerLength << "\n"
      << "record length: " << h.recordLength << "\n"
      << "last update: " << h.lastUpdate << "\n"
      << "fields: " << FieldCount() << "\n";
  for (const TFieldDesc& f : h.fields) {
    char line[64];
    std::snprintf(line, sizeof line, "  %-10s %c %3d %2d\n", f.name.c_str(), f.type, f.length,
                  f.decimals);
    out << line;
  }
  USE("");
  return 0;
}

// Builds each line completely before writing it, so a record that fails leaves no partial line,
// though the lines of earlier records are already out.
int Dump(const std::string& table, std::ostream& out, std::ostream& err) {
  if (!OpenTable(table, err)) return 1;
  const std::int64_t count = RecCount();
  const int fields = FieldCount();
  std::string line;
  for (std::int64_t r = 1; r <= count; ++r) {
    GO(r);
    if (ErrorCode() != 0) return EngineFailure(err);
    line =
        "{\"_recno\": " + std::to_string(r) + ", \"_deleted\": " + (Deleted() ? "true" : "false");
    for (int n = 1; n <= fields; ++n) {
      // _recno and _deleted always come first, so every field can begin with a comma.
      line += ", " + JsonString(Field(n)) + ": ";
      const auto slot = FieldAddress(n);
      switch (FieldType(n)) {
        case 'C':
          line += JsonString(platform::Cp437ToUtf8(TrimRight(GetTextSlot(slot))));
          break;
        case 'D': {
          // Blankness is judged on the stored bytes rather than on the slot's formatted text, so
          // an empty date becomes null.
          const std::string stored = StoredText(n);
          if (TrimBlanks(stored).empty()) {
            line += "null";
          } else {
            std::string text = GetTextSlot(slot);  // YYYY.MM.DD
            // Relies on the date format RunCommand sets: 1999.03.15 becomes 1999-03-15.
            for (char& c : text) c = c == '.' ? '-' : c;
            line += JsonString(platform::Cp437ToUtf8(text));
          }
          break;
        }
        case 'N':
        case 'F':
          // Works from the stored characters instead of the slot, so a blank field gives null
          // rather than a number.
          line += NumberJson(StoredText(n), FieldDec(n));
          break;
        case 'L':
          line += GetLogicalSlot(slot) ? "true" : "false";
          break;
        case 'M': {
          // The text exactly as stored, every byte and line end of it: appended again it
          // gives the same memo.
          const std::int32_t block = GetIntSlot(slot);
          std::string memo;
          // Block 0 means the record has no memo, which is kept apart from a memo with empty text.
          if (block == 0) {
            line += "null";
          } else if (ReadMemoText(*CurrentArea(), block, memo)) {
            line += JsonString(platform::Cp437ToUtf8(memo));
          } else {
            return EngineFailure(err);
          }
          break;
        }
        default:
          line += "null";
      }
    }
    line += "}\n";
    out << line;
  }
  USE("");
  return 0;
}

// Checks all definitions before CreateDbfFile is called, so wrong usage returns 2 without creating
// anything.
int Create(const std::string& table, const std::vector<std::string>& args, std::ostream& err) {
  std::vector<TFieldDesc> fields;
  std::uint8_t memoVersion = 0x83;
  std::vector<std::string> specs;
  // The option may stand anywhere among the field definitions, and the last one given wins. Its
  // value is skipped by the extra ++i so that it is not read as a field.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--memo-format") {
      specs.push_back(args[i]);
      continue;
    }
    const std::string format = i + 1 < args.size() ? args[i + 1] : "";
    if (format != "3" && format != "4") {
      err << "quilldb: --memo-format takes 3 (dBASE III) or 4 (dBASE IV)\n";
      return 2;
    }
    memoVersion = format == "4" ? 0x8B : 0x83;
    ++i;
  }
  std::vector<std::string> names;  // as the file will hold them
  for (const std::string& spec : specs) {
    std::vector<std::string> parts;
    std::stringstream ss(spec);
    for (std::string part; std::getline(ss, part, ',');) parts.push_back(part);
    // Length and decimals may be left out, as in BORN,D, but the type must be exactly one
    // character.
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) {
      err << "quilldb: bad field definition \"" << spec << "\" (NAME,TYPE,LEN,DEC)\n";
      return 2;
    }
    TFieldDesc f;
    f.name = parts[0];
    f.type = AsciiUpper(parts[1][0]);
    int len = 0, dec = 0;
    // An empty part counts as not given and leaves len at 0. The limit of 255 keeps the later cast
    // to std::uint8_t from losing anything.
    if (parts.size() > 2 && !parts[2].empty() && !WholeNumber(parts[2], 0, 255, &len)) {
      err << "quilldb: bad length in \"" << spec << "\" (a whole number up to 255)\n";
      return 2;
    }
    if (parts.size() > 3 && !parts[3].empty() && !WholeNumber(parts[3], 0, 255, &dec)) {
      err << "quilldb: bad decimals in \"" << spec << "\" (a whole number from 0)\n";
      return 2;
    }
    // Names are compared in upper case and cut to 10 characters, so CustomerName1 and
    // CustomerName2 both become CUSTOMERNA and the second is refused.
    const std::string name = AsciiUpper(TrimBlanks(f.name).substr(0, 10));
    if (name.empty()) {
      err << "quilldb: empty field name in \"" << spec << "\"\n";
      return 2;
    }
    if ((f.type == 'C' || f.type == 'N' || f.type == 'F') && len == 0) {
      err << "quilldb: a " << f.type << " field needs a length: \"" << spec << "\"\n";
      return 2;
    }
    // A length of 5 allows at most 4 decimals; zero decimals are fine with any length.
    if ((f.type == 'N' || f.type == 'F') && dec > 0 && dec >= len) {
      err << "quilldb: the decimals must be below the length in \"" << spec << "\"\n";
      return 2;
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      err << "quilldb: field name " << name << " given twice (\"" << spec << "\")\n";
      return 2;
    }
    names.push_back(name);
    f.length = static_cast<std::uint8_t>(len);
    f.decimals = static_cast<std::uint8_t>(dec);
    fields.push_back(f);
  }
  if (fields.empty()) {
    err << kUsage;
    return 2;
  }
  TDbfHandle handle;
  {
    ScopedSetting version(MemoVersion, SetMemoVersion, memoVersion);
    CreateDbfFile(handle, table, fields);
  }
  return ErrorCode() != 0 ? EngineFailure(err) : 0;
}

// Tries at once, then again after each sleep. The limit is tested only after a failed try, so a
// try failing just under 30000 is followed by one more sleep and one more try, and the wait can
// run a little past the limit.
bool WaitForAppendLock() {
  platform::Env& env = TheEngine().env();
  const std::uint64_t start = env.TickCount();
  while (!ALock()) {
    if (env.TickCount() - start >= kAppendLockWaitMillis) return false;
    env.Sleep(2000);
  }
  return true;
}

int AppendLines(const std::string& table, bool exclusive, const std::vector<std::string>& indexes,
                std::istream& in, std::ostream& err) {
  if (!OpenTable(table, err, exclusive)) return 1;
  if (!indexes.empty() && !OpenIndexesForTable(indexes, err)) {
    USE("");
    return 1;
  }
  std::string line;
  // Blank lines are skipped but still counted, so the reported number matches the line in the
  // input.
  for (std::int64_t lineNo = 1; std::getline(in, line); ++lineNo) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string why;
    const auto object = ParseJsonObject(line, &why);
    if (!object) {
      // Lines before the failing one stay appended; nothing rolls them back.
      err << "quilldb: line " << lineNo << ": " << why << "\n";
      USE("");
      return 1;
    }
    ClearRecord();
    // Reset for every line, so this byte never carries over from the record before.
    FieldAddress(0)[0] = 0;
    if (!PutRecordObject(*object, &why)) {
      err << "quilldb: line " << lineNo << ": " << why << "\n";
      USE("");
      return 1;
    }
    // The lock is taken only after the line has been parsed and put into the record, so a bad line
    // never waits for it and other programs are held up just for the append.
    if (!WaitForAppendLock()) {
      err << "quilldb: line " << lineNo
          << ": another program held the append lock for 30 seconds\n";
      USE("");
      return 1;
    }
    Append();
    if (ErrorCode() != 0) return EngineFailure(err);
    Unlock();
  }
  USE("");
  // Tested after USE("") so that an error met while closing the table also gives exit status 1.
  return ErrorCode() != 0 ? EngineFailure(err) : 0;
}

int PackTable(const std::string& table, const std::vector<std::string>& indexes, std::ostream& err,
              std::ostream* progress) {
  if (!OpenTable(table, err)) return 1;
  // The indexes to rebuild are checked before anything changes.
  if (!IndexesRebuildable(indexes, err)) {
    USE("");
    return 1;
  }
  // Taken before the pack because the difference is the number of records removed: 100 before and
  // 97 after passes 3 to AfterPack.
  const std::int64_t before = RecCount();
  // A false result has three readings: an engine error, a table in use by others, or a table with
  // no records. The last is not a failure and goes on to the index step.
  if (!Pack()) {
    if (ErrorCode() != 0) return EngineFailure(err);
    if (RecCount() != 0) {
      err << "quilldb: " << table << " is in use by another program; not packed\n";
      USE("");
      return 1;
    }
  }
  if (ErrorCode() != 0) return EngineFailure(err);
  // Must run while the table is still open, since AfterPack asks the engine for the current
  // table's file name.
  const int rc = AfterPack(indexes, before - RecCount(), err, progress);
  USE("");
  return ErrorCode() != 0 ? EngineFailure(err) : rc;
}

int RunCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, std::ostream* progress) {
  // Asked for, the usage and the version are the answer: on standard output, exit status 0.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "quilldb " << PAYQUILL_VERSION << '\n';
    return 0;
  }
  if (args.size() < 2) {
    err << kUsage;
    return 2;
  }
  ScopedReportImmediately quiet(false);
  InitMemoModule();
  // Dates in the field buffer as YYYY.MM.DD, the closest engine format to ISO dates.
  ScopedSetting dateType(DateType, SetDateFormat, 1);
  ScopedSetting century(CenturyOn, SetCenturyOn, true);
  // Commands judge success by ErrorCode, so an error left from earlier must not be taken for
  // theirs.
  SetErrorCode(0);
  // "--exclusive" after the table of append and order (after the record number of replace):
  // the table is opened exclusively instead of shared.
  std::vector<std::string> words = args;
  // The value is the position where the option may stand, and 0 means the command does not take
  // it.
  const std::size_t exclusiveAt = words[0] == "append" || words[0] == "order" ? 2
                                  : words[0] == "replace"                     ? 3
                                                                              : 0;
  const bool exclusive =
      exclusiveAt != 0 && words.size() > exclusiveAt && words[exclusiveAt] == "--exclusive";
  // Once removed, the word counts and positions below are the same with or without the option:
  // append T --exclusive --index A is handled as append T --index A.
  if (exclusive) words.erase(words.begin() + static_cast<std::ptrdiff_t>(exclusiveAt));
  // Both names refer into words, so words must stay unchanged from here on.
  const std::string& cmd = words[0];
  const std::string& table = words[1];
  // Commands that only read open every file for reading only: they cannot change a byte.
  const bool readOnly = cmd == "info" || cmd == "dump" || cmd == "eval" || cmd == "check";
  ScopedSetting readOnlyOpens(ReadOnlyOpens, SetReadOnlyOpens, readOnly);
  // Stays 2 when no branch matches, so the usage text goes with the usage exit status.
  int rc = 2;
  if (cmd == "info" && words.size() == 2) {
    rc = Info(table, out, err);
  } else if (cmd == "dump" && words.size() == 2) {
    rc = Dump(table, out, err);
  } else if (cmd == "create") {
    // No word count is needed here: without field definitions Create prints the usage and returns
    // 2.
    rc = Create(table, std::vector<std::string>(words.begin() + 2, words.end()), err);
  } else if (cmd == "append" &&
             (words.size() == 2 || (words.size() >= 4 && words[2] == "--index"))) {
    // With two words this is the end, giving an empty index list; with --index it points just past
    // that word. A bare --index with no file after it fails the condition above and gets the
    // usage.
    const auto first = words.begin() + std::min<std::size_t>(3, words.size());
    rc = AppendLines(table, exclusive, std::vector<std::string>(first, words.end()), in, err);
  } else if (cmd == "replace" &&
             (words.size() == 3 || (words.size() >= 5 && words[3] == "--index"))) {
    const auto first = words.begin() + std::min<std::size_t>(4, words.size());
    // The record number is handed on as typed, so ReplaceRecord receives text and not a number.
    rc = ReplaceRecord(table, words[2], exclusive, std::vector<std::string>(first, words.end()), in,
                       err);
  } else if (cmd == "pack" && (words.size() == 2 || (words.size() >= 4 && words[2] == "--index"))) {
    const auto first = words.begin() + std::min<std::size_t>(3, words.size());
    rc = PackTable(table, std::vector<std::string>(first, words.end()), err, progress);
  } else if (cmd == "eval" && words.size() == 3) {
    rc = EvalTable(table, words[2], out, err);
  } else if (cmd == "order" && words.size() >= 3) {
    rc = IndexOrder(table, exclusive, std::vector<std::string>(words.begin() + 2, words.end()), out,
                    err);
  } else if (cmd == "find" && words.size() == 4) {
    rc = IndexFind(table, words[2], words[3], out, err);
  } else if (cmd == "check" && words.size() >= 3) {
    rc = IndexCheck(table, std::vector<std::string>(words.begin() + 2, words.end()), out, err);
  } else if (cmd == "index" &&
             (words.size() == 4 || (words.size() == 5 && words[4] == "--unique"))) {
    rc = IndexBuild(table, words[2], words[3], words.size() == 5, err, progress);
  } else if (cmd == "reindex" && words.size() >= 3) {
    rc = IndexRebuild(table, std::vector<std::string>(words.begin() + 2, words.end()), err,
                      progress);
  } else {
    err << kUsage;
  }
  // Reached whatever the command returned, so commands that return early on an engine error can
  // leave their table open.
  CloseDatabases();
  return rc;
}

// An engine error raised rather than recorded, on one line.
void PrintRaised(const std::exception& e, std::ostream& err) {
  std::string text = e.what();
  // Each run of line breaks becomes a single space, so a CR LF pair does not leave two.
  for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    const std::size_t end = text.find_first_not_of("\r\n", at);
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, " ");
  }
  err << "quilldb: " << text << "\n";
}

}  // namespace

int RunQuilldb(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, std::ostream* progress) {
  // No engine error ends the tool with an exception: it is printed, and the exit status is 1.
  try {
    return RunCommand(args, in, out, err, progress);
  } catch (const EKestrelError& e) {
    PrintRaised(e, err);
  } catch (const std::exception& e) {
    PrintRaised(e, err);
  }
  // An exception skips the CloseDatabases call in RunCommand, so it is made here. It gets its own
  // try because closing can raise as well, and the caller should still get 1.
  try {
    CloseDatabases();
  } catch (const std::exception& e) {
    PrintRaised(e, err);
  }
  return 1;
}

}  // namespace payquill::tools
