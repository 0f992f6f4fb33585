/*
 * Compares an index file with the keys its table gives now and returns the differences as readable
 * sentences. CheckIndexFile opens the file for reading, lets CheckTree walk the nodes and hand
 * back the entries, compiles the header's key expression, and computes a key for each record by
 * moving the current work area through the table. The expected keys and the entries found are then
 * matched by record number. Each stage needs the one before it, so a file that can't be opened or
 * an expression that fails ends the check early with the problems gathered so far.
 */
#include "index/index_check.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "engine/error.h"
#include "engine/navigation.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "index/index_area.h"
#include "index/ndx_key.h"
#include "index/tree_check.h"

namespace payquill {
namespace {

using index::ResolveIndexFileSpec;

// Collects problem texts up to a limit. A text that no longer fits only sets more_, and Take then
// adds one closing line, so a limit of 20 can return 21 strings.
class Problems {
 public:
  explicit Problems(std::size_t limit) : limit_(limit) {}
  void Add(std::string text) {
    if (list_.size() < limit_) {
      list_.push_back(std::move(text));
    } else {
      more_ = true;
    }
  }
  // True once a problem has been turned away, not when the list is merely filled: with a limit of
  // 20 the twentieth problem leaves it false. A loop that stops on it knows there was more to
  // list.
  bool full() const { return more_; }
  std::vector<std::string> Take() {
    if (more_) list_.push_back("(more problems not listed)");
    return std::move(list_);
  }

 private:
  std::size_t limit_;
  std::vector<std::string> list_;
  bool more_ = false;
};

// A key as a reader wants to see it: a character key in quotes without its trailing blanks
// (bytes outside printable ASCII as '?'), a numeric key as its number.
std::string Shown(KeyKind kind, std::string_view key) {
  if (kind == KeyKind::kNumeric) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(key.data());
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", DecodeNumericKey({p, key.size()}));
    return text;
  }
  // For a key of blanks only, the search gives npos and npos + 1 wraps to 0, so the key is shown
  // as ''.
  std::string out(key.substr(0, key.find_last_not_of(' ') + 1));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  return "'" + out + "'";
}

// Puts the key expression back the way it found it.
class KeyExprKeeper {
 public:
  KeyExprKeeper() : previous_(CurrentKeyExpr()) {}
  ~KeyExprKeeper() { SetCurrentKeyExpr(previous_); }
  KeyExprKeeper(const KeyExprKeeper&) = delete;
  KeyExprKeeper& operator=(const KeyExprKeeper&) = delete;

 private:
  TExprRec* previous_;
};

}  // namespace

std::vector<std::string> CheckIndexFile(const IndexName& name, std::size_t limit) {
  Problems problems(limit);
  const ErrorSnapshot before = ErrorSnapshot::Take();
  // Cleared so that an error code seen in the record loop comes from this check and not from an
  // earlier failure.
  SetErrorCode(0);
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    problems.Add("no table open to check the index against");
    return problems.Take();
  }
  std::string file = ResolveIndexFileSpec(name, area).name;
  std::unique_ptr<NdxFile> ndx;
  const platform::OpenOptions readOnly{platform::Access::kReadOnly, platform::Share::kDenyNone,
                                       platform::Disposition::kOpenExisting};
  IndexStatus opened = NdxFile::Open(TheEngine().env(), file, readOnly, &ndx);
  if (!opened.ok() && file.ends_with("NDX")) {
    // Other dBASE programs on case-sensitive file systems write the extension in lower case.
    file.replace(file.size() - 3, 3, "ndx");
    // This status replaces the first one, so when both names fail the message reported is that of
    // the lower-case name.
    opened = NdxFile::Open(TheEngine().env(), file, readOnly, &ndx);
  }
  if (!opened.ok()) {
    problems.Add(opened.message);
    return problems.Take();
  }
  const auto count = static_cast<std::uint32_t>(RecCount());
  std::vector<TreeEntry> entries;
  // Problems of the tree count towards the same limit as the later ones. They don't end the check:
  // the entries that were collected are still compared with the records.
  for (std::string& p : CheckTree(*ndx, count, &entries).problems) problems.Add(std::move(p));

  const NdxHeader& header = ndx->header();
  const KeyKind kind = ndx->keyKind();
  const std::size_t keyLength = header.keyLength;
  const std::string expression = NormaliseKeyExpression(header.expression);
  if (expression == KeyMakerMarker()) return problems.Take();
  const std::string table = area->dbf.fileName;
  ExprPtr expr = AssignExpr(expression);
  if (!expr) {
    problems.Add("the key expression \"" + expression + "\" does not compile against " + table +
                 ": " + ErrorMsg());
    // Restored only after ErrorMsg has been copied into the problem text, which needs the
    // compiler's error still in place.
    before.Restore();
    return problems.Take();
  }
  const char type = expr->resultType();
  // Dates are stored as numeric keys too. With any other mismatch of kind, such as a character
  // expression on a numeric index, comparing keys would mean nothing, so the check stops.
  const bool numeric = type == 'N' || type == 'D' || type == 'F';
  if ((type != 'C' && !numeric) || numeric != (kind == KeyKind::kNumeric)) {
    problems.Add("the key expression \"" + expression + "\" gives values of type " +
                 std::string(1, type) + " but the index holds " +
                 (kind == KeyKind::kNumeric ? "numeric" : "character") + " keys");
    before.Restore();
    return problems.Take();
  }
  if (numeric && keyLength != 8) {
    problems.Add("numeric keys of length " + std::to_string(keyLength) + " (must be 8)");
  }

  // Every record's key, as the build makes it.
  KeyExprKeeper keeper;
  // The keeper is declared after expr and so destroyed before it: the previous expression is
  // current again before this one goes away, also on the early return inside the loop.
  SetCurrentKeyExpr(expr.get());
  // One slot more than there are records, so that keys[r] belongs to record r; slot 0 stays
  // unused.
  std::vector<std::string> keys(std::size_t{count} + 1);
  bool lengthReported = false;
  for (std::uint32_t r = 1; r <= count; ++r) {
    GO(r);
    // The expression works on the record GO has just read, so it isn't evaluated when GO failed.
    // One such record ends the check, because the set of expected keys would be incomplete.
    const void* location = ErrorCode() == 0 ? EvaluateCurrent() : nullptr;
    if (location == nullptr || ErrorCode() != 0) {
      problems.Add("record " + std::to_string(r) + ": " +
                   (ErrorCode() != 0 ? ErrorMsg() : std::string("the key expression failed")));
      before.Restore();
      return problems.Take();
    }
    const auto bytes = ResultBytes(*expr, location);
    std::string key;
    if (numeric) {
      // A result that isn't 8 bytes long counts as 0.
      key = EncodeNumericKey(bytes.size() == 8 ? DecodeNumericKey(bytes) : 0.0);
    } else {
      key.assign(bytes.begin(), bytes.end());
      if (key.size() != keyLength && !lengthReported) {
        problems.Add("the key expression \"" + expression + "\" gives " +
                     std::to_string(key.size()) + " characters for record " + std::to_string(r) +
                     " but the index keys are " + std::to_string(keyLength) + " long");
        lengthReported = true;
      }
      // Padded or cut to the stored length so that the comparison below is byte for byte: with a
      // key length of 5, "ABC" gets two blanks and "ABCDEFG" becomes "ABCDE".
      key.resize(keyLength, ' ');
    }
    keys[r] = std::move(key);
  }

  // The entries there must be: every record, or the first record of each distinct key.
  const bool unique = header.unique != 0;
  std::vector<bool> expected(std::size_t{count} + 1, !unique);
  std::size_t distinct = count;
  if (unique) {
    std::map<std::string, std::uint32_t> first;
    // Records are taken in ascending order and emplace never replaces, so the lowest record of
    // each key stays. Keys A, B, A for records 1 to 3 leave A:1 and B:2: two distinct keys, and
    // record 3 must not be in the index.
    for (std::uint32_t r = 1; r <= count; ++r) first.emplace(keys[r], r);
    for (const auto& [key, r] : first) expected[r] = true;
    distinct = first.size();
  }
  std::unordered_map<std::uint32_t, const TreeEntry*> byRecord;
  // Points into entries, which must not change from here on. If a record occurs twice, its first
  // entry is the one compared.
  for (const TreeEntry& e : entries) byRecord.emplace(e.record, &e);
  if (entries.size() != distinct) {
    problems.Add("the index holds " + std::to_string(entries.size()) + " entries for " +
                 (unique ? std::to_string(distinct) + " distinct keys"
                         : std::to_string(count) + " records"));
  }
  for (std::uint32_t r = 1; r <= count && !problems.full(); ++r) {
    const auto it = byRecord.find(r);
    const std::string_view want = keys[r];
    if (it == byRecord.end()) {
      // A missing record of an index with duplicates is reported by the tree walk.
      if (unique && expected[r]) {
        problems.Add("record " + std::to_string(r) + " (key " + Shown(kind, want) +
                     ") is not in the unique index");
      }
      continue;
    }
    const std::string_view have(reinterpret_cast<const char*>(it->second->key.data()),
                                it->second->key.size());
    if (!expected[r]) {
      problems.Add("record " + std::to_string(r) + " is in the unique index, but a record " +
                   "with a lower number has its key " + Shown(kind, want));
    } else if (have != want) {
      problems.Add("record " + std::to_string(r) + ": the index holds key " + Shown(kind, have) +
                   ", its key expression gives " + Shown(kind, want));
    }
  }
  before.Restore();
  return problems.Take();
}

}  // namespace payquill
