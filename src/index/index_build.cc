// MakeIndex: the checks before a build, the collection of the keys straight from the
// table file, and the sort and tree writing (entry_sorter.h, tree_writer.h).
#include "index/index_build.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <utility>

#include "engine/coding.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/file_name.h"
#include "engine/kestrel_error.h"
#include "engine/work_area.h"
#include "expr/expr.h"
#include "index/entry_sorter.h"
#include "index/index_area.h"
#include "index/ndx_key.h"
#include "index/tree_writer.h"
#include "textutil/ascii.h"

namespace payquill {
namespace index {
namespace {

// The build's buffers. The read/write buffer: half of it receives blocks of table records
// while collecting; finished nodes collect in it while writing.
constexpr std::size_t kRwBufferBytes = 65512;
// Read buffers of the runs during the merge, together.
constexpr std::size_t kMergeBytes = std::size_t{4} << 20;
// Progress is reported every this many records or entries.
constexpr std::uint64_t kProgressStep = 16384;

void Progress(IndexBuildProgress::Phase phase, std::uint64_t done, std::uint64_t total) {
  if (Settings().buildProgress) Settings().buildProgress({phase, done, total});
}

struct BuildRequest {
  const IndexName* name = nullptr;
  std::string_view expression;  // empty for a key-maker index
  const KeyMaker* keyMaker = nullptr;
  bool unique = false;
  bool descending = false;
  bool soundex = false;
};

std::string TableDirectory(const TWorkArea& area) {
  const std::string& f = area.dbf.fileName;
  const std::size_t slash = f.find_last_of('/');
  return slash == std::string::npos ? std::string() : f.substr(0, slash);
}

// The work file a build writes beside the index `name` before renaming it over the index.
std::string BuildFileName(const std::string& name) { return name + "~new"; }

// Builds the key of the table's current record image, as the build stores it.
class KeySource {
 public:
  KeySource(TExprRec* expr, const KeyMaker* keyMaker, bool soundex, bool descending)
      : expr_(expr), keyMaker_(keyMaker), soundex_(soundex), descending_(descending) {}

  bool keyMaker() const { return keyMaker_ != nullptr; }

  // The raw key: a character value as it is, a number as its 8 stored bytes.
  IndexStatus Raw(std::string* out) const {
    if (keyMaker_ != nullptr) {
      std::string text = (*keyMaker_)();
      if (soundex_) text = SoundexCode(std::string_view(text).substr(0, 255));
      if (descending_) text = DescendingKey(std::string_view(text).substr(0, 100));
      *out = std::move(text);
      return IndexStatus::Ok();
    }
    SetCurrentKeyExpr(expr_);
    const void* location = EvaluateCurrent();
    if (location == nullptr || ErrorCode() != 0) {
      if (ErrorCode() != 0) return IndexStatus::Error(ErrorCode(), ErrorMsg());
      return IndexStatus::Error(254, "Key expression failed. [MakeIndex]");
    }
    const auto bytes = ResultBytes(*expr_, location);
    if (expr_->resultType() == 'C') {
      out->assign(bytes.begin(), bytes.end());
    } else {
      double value = 0;
      if (bytes.size() == 8) value = DecodeNumericKey(bytes);
      *out = EncodeNumericKey(value);
    }
    return IndexStatus::Ok();
  }

  // The key at the index's key length. A character value of another length than the
  // first record's is cut, or filled with blanks (complemented blanks in a DESCENDING
  // key-maker index, so that the fill sorts as a blank would).
  IndexStatus Fitted(std::size_t keyLength, std::string* out) const {
    if (IndexStatus s = Raw(out); !s.ok()) return s;
    if (out->size() != keyLength) {
      const char fill = keyMaker_ != nullptr && descending_ ? static_cast<char>(255 - ' ') : ' ';
      out->resize(keyLength, fill);
    }
    return IndexStatus::Ok();
  }

 private:
  TExprRec* expr_;
  const KeyMaker* keyMaker_;
  bool soundex_;
  bool descending_;
};

// The tree levels a build may need: 2 + how often the count divides by keys per node.
std::uint32_t LevelsFor(std::uint32_t n, std::uint32_t keysPerNode) {
  std::uint32_t levels = 2;
  for (std::uint32_t q = n / keysPerNode; q > 0; q /= keysPerNode) ++levels;
  return levels;
}

// The disk space the index file needs, in KiB.
std::uint64_t NeededKiB(std::uint32_t n, std::uint32_t entrySize, std::uint32_t keysPerNode) {
  std::uint64_t needed = std::uint64_t{entrySize} * n;
  std::uint64_t m = n;
  const std::uint32_t levels = LevelsFor(n, keysPerNode);
  for (std::uint32_t i = 0; i < levels; ++i) {
    m /= keysPerNode;
    needed += 512 * m + 512;
  }
  return needed / 1024;
}

// Restores the table's record image, field buffer and position when the collection is
// over.
class RecordKeeper {
 public:
  explicit RecordKeeper(TWorkArea& area)
      : area_(area),
        record_(area.dbf.record),
        buffer_(area.buffer.begin(), area.buffer.end()),
        current_(area.dbf.currentRecord),
        bof_(area.dbf.bof),
        eof_(area.dbf.eof) {}
  ~RecordKeeper() {
    TDbfHandle& h = area_.dbf;
    h.record = std::move(record_);
    std::copy(buffer_.begin(), buffer_.end(), area_.buffer.begin());
    h.currentRecord = current_;
    h.bof = bof_;
    h.eof = eof_;
  }
  RecordKeeper(const RecordKeeper&) = delete;
  RecordKeeper& operator=(const RecordKeeper&) = delete;

 private:
  TWorkArea& area_;
  std::vector<std::uint8_t> record_;
  std::vector<std::uint8_t> buffer_;
  std::uint32_t current_;
  bool bof_;
  bool eof_;
};

// Reads the table file in blocks of whole records and hands every record's key to the
// sorter. The record image is pointed at each record in turn, so that field values,
// DELETED() and RECNO() in the key expression refer to it; a key-maker function reads the
// field buffer, which is then filled from each record as well.
IndexStatus Collect(TWorkArea& area, const KeySource& keys, std::size_t keyLength,
                    EntrySorter& sorter) {
  TDbfHandle& h = area.dbf;
  // Appends held back by write-behind are read from the file like the others.
  if (!EndAppendRun(h)) return IndexStatus::Error(ErrorCode(), ErrorMsg());
  const std::uint32_t n = h.recordCount;
  const std::size_t len = h.recordLength;
  const std::size_t perBlock = std::max<std::size_t>(1, kRwBufferBytes / 2 / len);
  std::vector<std::uint8_t> block(perBlock * len);
  RecordKeeper keeper(area);
  h.record.resize(len);
  std::string key;
  for (std::uint32_t r = 1; r <= n;) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(perBlock, n - r + 1));
    const auto bytes = std::span(block).first(std::size_t{count} * len);
    const platform::IoResult io = h.file->ReadAt(h.RecordOffset(r), bytes);
    if (io.error != 0 || io.count != bytes.size()) {
      return IndexStatus::Error(io.error != 0 ? static_cast<std::uint16_t>(io.error) : 213,
                                "Error reading " + h.fileName + " [MakeIndex]");
    }
    for (std::uint32_t i = 0; i < count; ++i, ++r) {
      std::copy_n(bytes.begin() + std::size_t{i} * len, len, h.record.begin());
      if (h.decode) h.decode(std::span(h.record).subspan(1));
      h.currentRecord = r;
      if (keys.keyMaker()) DbfToBuffer(area);
      if (IndexStatus s = keys.Fitted(keyLength, &key); !s.ok()) return s;
      const auto* p = reinterpret_cast<const std::uint8_t*>(key.data());
      if (IndexStatus s = sorter.Add({p, keyLength}, r); !s.ok()) return s;
      if (r % kProgressStep == 0) Progress(IndexBuildProgress::Phase::kCollecting, r, n);
    }
  }
  Progress(IndexBuildProgress::Phase::kCollecting, n, n);
  return IndexStatus::Ok();
}

// Sorts, writes the tree from block 1 on and then the header at block 0.
IndexStatus BuildTree(TWorkArea& area, platform::File& file, NdxHeader& header,
                      const KeySource& keys) {
  TDbfHandle& h = area.dbf;
  const std::uint32_t n = h.recordCount;
  platform::Env& env = TheEngine().env();
  const std::uint64_t needed = NeededKiB(n, header.keyLength + 4u, header.keysPerNode);
  const std::int64_t free = env.FreeSpaceKiB(file.Path());
  // -1: the platform cannot tell; the build goes ahead and a full disk shows as a write error.
  if (free >= 0 && static_cast<std::uint64_t>(free) < needed) {
    return IndexStatus::Error(227, "Available disk space: " + std::to_string(free) +
                                       " KBytes;needed: " + std::to_string(needed) +
                                       " KBytes [MakeIndex]");
  }
  EntrySorter sorter(env, header.keyKind(), header.keyLength, Settings().sortPointers, kMergeBytes);
  if (IndexStatus s = Collect(area, keys, header.keyLength, sorter); !s.ok()) return s;
  if (IndexStatus s = sorter.Finish(); !s.ok()) return s;

  TreeWriter writer(file, NodeLayout::Of(header), kRwBufferBytes);
  const std::uint64_t total = sorter.added();
  std::uint64_t done = 0;
  std::vector<std::uint8_t> previous(header.keyLength);
  bool havePrevious = false;
  for (;;) {
    std::span<const std::uint8_t> entry;
    if (IndexStatus s = sorter.Next(&entry); !s.ok()) return s;
    if (entry.empty()) break;
    ++done;
    if (header.unique != 0) {
      // Only the first (lowest record number) entry of equal keys is kept.
      if (havePrevious && sorter.CompareKey(previous.data(), entry.data()) == 0) continue;
      std::copy_n(entry.begin(), header.keyLength, previous.begin());
      havePrevious = true;
    }
    const std::uint32_t record = DecodeFixed32(entry.subspan(header.keyLength).first<4>());
    if (IndexStatus s = writer.Add(entry.first(header.keyLength), record); !s.ok()) return s;
    if (done % kProgressStep == 0) Progress(IndexBuildProgress::Phase::kWriting, done, total);
  }
  std::uint32_t root = 0;
  if (IndexStatus s = writer.Finish(&root); !s.ok()) return s;
  Progress(IndexBuildProgress::Phase::kWriting, total, total);

  header.rootBlock = root;
  header.nextFreeBlock = root + 1;
  std::array<std::uint8_t, kNdxBlockSize> block{};
  EncodeNdxHeader(header, n, FileNamePart(h.fileName), block);
  const platform::IoResult io = file.WriteAt(0, block);
  if (io.error != 0 || io.count != block.size()) {
    return IndexStatus::Error(io.error != 0 ? static_cast<std::uint16_t>(io.error) : 29,
                              " [MakeIndex]");
  }
  return IndexStatus::Ok();
}

}  // namespace

IndexStatus RebuildInPlace(TWorkArea& area, platform::File& file, NdxHeader header,
                           const KeyMaker* keyMaker, bool soundex, bool descending) {
  const ErrorSnapshot before = ErrorSnapshot::Take();
  // What fails is returned, never reported on the way: the caller may be leaving a bracket.
  ScopedReportImmediately quiet(false);
  SetErrorCode(0);
  TExprRec* const previousKey = CurrentKeyExpr();
  const bool useKeyMaker = keyMaker != nullptr && *keyMaker;
  const IndexStatus result = [&]() -> IndexStatus {
    ExprPtr expr;
    if (!useKeyMaker) {
      const std::string expression = NormaliseKeyExpression(header.expression);
      if (!expression.empty()) expr = AssignExpr(expression);
      const char type = expr ? expr->resultType() : ' ';
      const bool numeric = type == 'N' || type == 'D' || type == 'F';
      if (!expr || (type != 'C' && !numeric) ||
          numeric != (header.keyKind() == KeyKind::kNumeric)) {
        return IndexStatus::Error(222, "Invalid dBASE key expression or corrupted index file " +
                                           file.Path() + " [RebuildIndex]");
      }
    }
    RefreshRecordCount(area);
    if (ErrorCode() != 0) return IndexStatus::Error(ErrorCode(), ErrorMsg());
    const KeySource keys(expr.get(), useKeyMaker ? keyMaker : nullptr, soundex, descending);
    if (IndexStatus s = BuildTree(area, file, header, keys); !s.ok()) return s;
    // A smaller tree than the old one: the blocks past its root go.
    if (const int rc = file.Truncate(std::uint64_t{header.nextFreeBlock} * kNdxBlockSize);
        rc != 0) {
      return IndexStatus::Error(static_cast<std::uint16_t>(rc),
                                "Error writing index file: " + file.Path() + " [RebuildIndex]");
    }
    return IndexStatus::Ok();
  }();
  SetCurrentKeyExpr(previousKey);
  SetErrorCode(0);
  before.Restore();
  return result;
}

namespace {

// One MakeIndex run. Holds what the build takes (the compiled key expression, the table
// held exclusively, the index file); Release gives it back.
class MakeIndexJob {
 public:
  IndexStatus Run(const BuildRequest& req);
  // After a successful Run: makes the work file durable and renames it over the index, so
  // that the index file is at every moment either the old one whole or the new one whole.
  IndexStatus Commit();
  // Releases the expression, closes and removes the work file (when not committed) and
  // reopens the table shared when Run made it exclusive. The first failure, if any.
  IndexStatus Release();

 private:
  ExprPtr expr_;
  TWorkArea* reopened_ = nullptr;
  std::unique_ptr<platform::File> file_;
  std::string fileName_;
  std::string workName_;  // the work file while it exists
};

IndexStatus MakeIndexJob::Commit() {
  platform::Env& env = TheEngine().env();
  const auto failed = [this](int code, const char* what) {
    return IndexStatus::Error(static_cast<std::uint16_t>(code),
                              std::string(what) + fileName_ + " [MakeIndex]");
  };
  if (const int rc = file_->Flush(); rc != 0) return failed(rc, "Error writing index file: ");
  const int closed = file_->Close();
  file_.reset();
  if (closed != 0) return failed(closed, "Error closing index file: ");
  if (const int rc = env.RenameFile(workName_, fileName_); rc != 0) {
    return failed(rc, "Error replacing index file: ");
  }
  workName_.clear();
  const std::size_t slash = fileName_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : fileName_.substr(0, slash + 1);
  if (const int rc = env.SyncDirectory(dir); rc != 0) {
    return failed(rc, "Error writing the directory of index file: ");
  }
  return IndexStatus::Ok();
}

IndexStatus MakeIndexJob::Run(const BuildRequest& req) {
  // A path is taken whole; a composed text loses the control characters and blanks around it.
  const std::string_view trimmed =
      req.name->isPath() ? std::string_view(req.name->text()) : TrimControls(req.name->text());
  if (trimmed.empty()) return IndexStatus::Error(220, "index filename not specified [MakeIndex()]");
  std::string name(trimmed);
  const auto fail = [&name](std::uint16_t code, std::string text) {
    return IndexStatus::Error(code, std::move(text) + " [MakeIndex(<...>," + name + ")]");
  };
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    return fail(215, "database not open attempting to index to" + name + ".");
  }
  platform::Env& env = TheEngine().env();
  IndexFileSpec spec = req.name->isPath() ? ParseIndexFileSpec(*req.name, TableDirectory(*area))
                                          : ParseIndexFileSpec(name, TableDirectory(*area));
  // A name without an extension finds "<name>.ndx" where only that exists, as opening does.
  if (spec.defaultExtension && !env.FileExists(spec.name)) {
    std::string lower = spec.name.substr(0, spec.name.size() - 3) + "ndx";
    if (env.FileExists(lower)) spec.name = std::move(lower);
  }
  name = spec.name;
  fileName_ = spec.name;
  const bool keyMaker = req.keyMaker != nullptr && *req.keyMaker;
  const bool unique = req.unique || spec.unique;
  const bool soundex = keyMaker && (req.soundex || spec.soundex);
  const bool descending = keyMaker && (req.descending || spec.descending);
  if (!keyMaker && req.expression.empty()) {
    return fail(254, "Neither Expression nor KeyMaker defined");
  }
  if (!keyMaker) {
    if (!ParserLinked()) return fail(221, "VIDivivu unit not linked in. [MakeIndex]");
    if (req.expression.size() + 1 >= 102) return fail(300, "Expression length exceeds 100 bytes");
    expr_ = AssignExpr(req.expression);
    if (!expr_) return fail(ErrorCode() != 0 ? ErrorCode() : 351, ErrorMsg());
    SetCurrentKeyExpr(expr_.get());
  }
  // The build writes a work file beside the index and renames it over the index when it is
  // complete; neither may be a file some open table uses.
  const std::string work = BuildFileName(name);
  for (const std::string* file : {&std::as_const(name), &work}) {
    if (std::string used = TableFileNamed(*file); !used.empty()) {
      return fail(214, *file + " is " + used + "; an index needs a file of its own");
    }
    if (!OpenIndexNamed(*file).empty()) return fail(214, name);
  }
  if (!area->exclusive) {
    RefreshRecordCount(*area);
    reopened_ = area;
    if (ReopenCurrent(true) != 0) return fail(225, area->dbf.fileName);
  }
  const platform::OpenOptions create{platform::Access::kReadWrite, platform::Share::kCompat,
                                     platform::Disposition::kCreateAlways};
  if (env.OpenFile(work, create, &file_) != 0) return fail(221, "File not open " + work);
  workName_ = work;

  char letter = 'C';
  if (!keyMaker) {
    // The key type letter is the expression's result type: C, D, N or F.
    letter = expr_->resultType();
    if (letter != 'C' && letter != 'D' && letter != 'N' && letter != 'F') {
      return fail(254, "Wrong parser return type");
    }
  }
  const KeySource keys(expr_.get(), keyMaker ? req.keyMaker : nullptr, soundex, descending);
  std::size_t keyLength = 8;
  if (keyMaker && soundex) {
    keyLength = kSoundexLength;
  } else if (letter == 'C') {
    std::string first;
    if (IndexStatus s = keys.Raw(&first); !s.ok()) return s;
    keyLength = first.size();
  }
  if (keyLength < 1 || keyLength > static_cast<std::size_t>(kNdxMaxKeyLength)) {
    return fail(266, "Incorrect key length: Must be 1 to 100.");
  }
  NdxHeader header =
      NewNdxHeader(letter, static_cast<int>(keyLength), unique,
                   keyMaker ? KeyMakerMarker() : NormaliseKeyExpression(req.expression));
  return BuildTree(*area, *file_, header, keys);
}

IndexStatus MakeIndexJob::Release() {
  IndexStatus result;
  if (expr_ && CurrentKeyExpr() == expr_.get()) SetCurrentKeyExpr(nullptr);
  expr_.reset();
  if (file_) {
    if (const int rc = file_->Close(); rc != 0 && result.ok()) {
      result = IndexStatus::Error(static_cast<std::uint16_t>(rc),
                                  "Error closing index file: " + fileName_ + " [MakeIndex]");
    }
    file_.reset();
  }
  if (!workName_.empty()) {
    TheEngine().env().DeleteFile(workName_);
    workName_.clear();
  }
  if (reopened_ != nullptr) {
    // ReopenCurrent acts on the current work area, which the build never changes.
    if (const int rc = ReopenCurrent(false); rc != 0 && result.ok()) {
      result = IndexStatus::Error(static_cast<std::uint16_t>(rc),
                                  reopened_->dbf.fileName + " [MakeIndex]");
    }
    reopened_ = nullptr;
  }
  return result;
}

void RunMakeIndex(const BuildRequest& req) {
  SetErrorCode(0);
  SetCurrentKeyExpr(nullptr);
  IndexStatus result;
  {
    // Failures are collected and recorded once everything is released, so that an error
    // that ends the program leaves no temporary file and no table held exclusively.
    ScopedReportImmediately quiet(false);
    MakeIndexJob job;
    try {
      result = job.Run(req);
      if (result.ok()) result = job.Commit();
    } catch (const EKestrelError&) {
      // An engine error raised on its way; anything else (a component's own) goes back.
      if (ErrorCode() == 0) {
        job.Release();
        throw;
      }
      result = IndexStatus::Error(ErrorCode(), ErrorMsg());
    } catch (const std::bad_alloc&) {
      result = IndexStatus::Error(217, "Additional memory is needed. [MakeIndex]");
    } catch (...) {
      // Whatever the caller's progress or key-maker function throws goes back to it, after
      // the table is shared again.
      job.Release();
      throw;
    }
    const IndexStatus released = job.Release();
    if (result.ok()) result = released;
  }
  SetErrorCode(0);
  if (!result.ok()) SetError(result.code, result.message);
}

}  // namespace
}  // namespace index

using namespace index;

void MakeIndex(std::string_view keyExpression, const IndexName& name) {
  BuildRequest req;
  req.name = &name;
  req.expression = keyExpression;
  RunMakeIndex(req);
}

void MakeIndex(const IndexName& name, const KeyMaker& keyMaker, bool unique, bool descending,
               bool soundex) {
  RunMakeIndex({.name = &name,
                .expression = {},
                .keyMaker = &keyMaker,
                .unique = unique,
                .descending = descending,
                .soundex = soundex});
}

void SetIndexBuildProgress(IndexBuildProgressFn progress) {
  Settings().buildProgress = std::move(progress);
}

void SetIndexBuildSortPointers(std::size_t pointers) {
  Settings().sortPointers = std::max<std::size_t>(pointers, 2);
}

std::size_t IndexBuildSortPointers() { return Settings().sortPointers; }

}  // namespace payquill
