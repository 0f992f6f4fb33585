// The memo module: a table's memo file opened and closed with the table, memos read into
// lines and stored from lines for a work area, and the memo file's pack. The engine reaches
// the open, close and pack entries through MemoHooks (engine/hooks.h), which
// InitMemoModule fills; the table component and the expression module call the rest.
//
// Errors are recorded through the engine's error state (engine/error.h); a store records
// its error only after the memo file lock has been released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/hooks.h"
#include "memo/memo_file.h"
#include "memo/memo_text.h"

namespace payquill {

// What the memo module keeps with an open table (TWorkArea::memo).
class MemoState : public ModuleState {
 public:
  std::unique_ptr<MemoFile> file;
  std::string path;
  bool locked = false;  // the memo file lock (byte 10) is held
  MemoFormat format = MemoFormat::kDbase3;
  platform::OpenOptions mode;  // how the memo file was opened (kept for the pack)
};

// Fills the engine's MemoHooks. Called once at start-up; the engine keeps the table across
// restarts.
void InitMemoModule();

// The memo state of `area`, or nullptr when the table has no open memo file.
MemoState* MemoStateOf(TWorkArea& area);

// The hook entries.
// The memo file of the data file `dataFileName`: its name with extension "DBT" (in the data
// file extension's letter case, MemoFileName), or, when no file has that name and one has
// the extension in the other letter case, that one.
std::string FindMemoFile(platform::Env& env, std::string_view dataFileName);

// Opens the memo file of `area` (FindMemoFile of its data file name): shared deny-none
// when the table is shared with NetworkLocking on, else plain read/write; the format
// follows the data file's version byte. A second open: code 1007 "<memo file> [USE]".
bool OpenMemoFile(TWorkArea& area);
// Closes it; a close error: the platform's code, "<memo file> [USE, CloseDatabases]". The
// memo state is dropped in every case.
void CloseMemoFile(TWorkArea& area);
// The pack hook: copies every memo the records of `packed` (the engine's packing copy of
// the data file) refer to into "<base>.$$$" beside the memo file and points the M fields
// of `packed` at the copies; *copy and *memo name the new and the old memo file for the
// engine's commit. On failure "<base>.$$$" is removed and nothing else has changed.
bool PackMemoInto(TWorkArea& area, TDbfHandle& packed, std::string* copy, std::string* memo);
// Packs the memo file of `area` alone, committed as a pack is (engine/pack.h): afterwards
// the new memo file is in place and every record refers to its memo in it; on failure the
// old memo file stays in place and every record keeps its reference.
bool PackMemoFile(TWorkArea& area);

// GetMemo: reads the memo at `reference` of `area`'s memo file into `lines`. Records the
// error and returns false on failure (lines then hold what was read).
bool ReadMemo(TWorkArea& area, std::int32_t reference, MemoLines& lines);

// The text of the memo at `reference` of `area`'s memo file exactly as it is stored: every
// byte, line ends and all, however long its lines and however many (dBASE IV by its length,
// dBASE III up to its first 0x1A). 0 gives "", a binary memo (negative) "(BLOB)". Records
// the error and returns false on failure. ReadMemo gives the same text as lines for editing.
bool ReadMemoText(TWorkArea& area, std::int32_t reference, std::string& text);

// Where `text` holds a byte that ends a memo's text in a memo file of `format`, or npos:
// 0x1A in dBASE III, where the text runs up to it; 0x1F in dBASE IV, whose texts are
// delimited by their length but end with 0x1F for other readers, which stop there. Such a
// text cannot be stored whole.
std::size_t MemoTextStop(std::string_view text, MemoFormat format);

// Stores `text` as it is (no line is broken, no line end changed) as a memo of `area` and
// sets *reference to its block (dBASE III with an empty text: 0). `oldReference` as for
// EditMemo. A text holding a stop byte (MemoTextStop) is refused with code 1005 and nothing
// is written; otherwise as EditMemo.
bool StoreMemoText(TWorkArea& area, std::string_view text, std::int32_t oldReference,
                   std::int32_t* reference);

// EditMemo / CloseMemo: stores `lines` as a memo of `area` and sets *reference to its block
// (dBASE III without lines: 0). `oldReference` is the memo being replaced, whose group a
// dBASE IV file may reuse (0: none). Checks the free disk space (code 1004), takes the memo
// file lock (1017), stores, releases it (1018) and flushes. On failure *reference is left
// as it was and false is returned with the error recorded. A line holding a stop byte
// (MemoTextStop) is refused with code 1005 and nothing is written.
bool EditMemo(TWorkArea& area, const MemoLines& lines, std::int32_t oldReference,
              std::int32_t* reference);

}  // namespace payquill
