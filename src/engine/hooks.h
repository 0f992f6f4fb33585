// The hook tables through which the work-area layer reaches the optional modules.
//
// Each optional module fills its table once at start-up (its init routine); an empty
// std::function means the module is absent. The work-area layer then skips the call
// (memo open and close, index maintenance) or, where the module is indispensable, records
// code 220 "VIDivivu unit not linked in. [<operation>]" (see ParserLinked()).
//
// Unless said otherwise every entry acts on the current work area (CurrentWorkArea() in
// engine/work_area.h) and reports its failures through the engine's error state
// (engine/error.h): it records a code with SetError and returns; callers test ErrorCode().
//
// In the other direction the work-area layer offers the modules five plain functions in
// engine/work_area.h (they sit below the modules, so no table is needed):
// CurrentDbfFileName(), ReopenCurrent(exclusive), IsCurrentExclusive(), and
// LockSemaphore() / UnlockSemaphore() (engine/locks.h).
//
// The tables are kept by Engine::Start(): a module registers once per process however
// often the engine is restarted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace payquill {

struct TWorkArea;
struct TDbfHandle;

// Per-work-area state a module keeps with an open table (the memo module's open memo file,
// the index module's order slots). The work area owns it and destroys it at close, after
// the module's close entry ran.
class ModuleState {
 public:
  virtual ~ModuleState() = default;
};

// --- Memo module ------------------------------------------------------------------------
// The memo module binds its text streams itself (the table component calls the memo
// module's AssignMemo directly); the engine needs only these entries. The two copy entry
// points of the original table are never called in this system and are not provided.
struct MemoHooks {
  // Opens the memo file of `area` (its data file name with extension "DBT") and keeps it in
  // area.memo. Called by USE after the table opened, when the table has a memo file.
  // Returns false on failure with ErrorCode() holding the memo module's code; USE then
  // closes the table and records that code with "Problem with memo [USE(...)]".
  std::function<bool(TWorkArea& area)> open;
  // Closes the memo file of `area` (if any) and clears area.memo's contents. Called when the
  // work area is closed.
  std::function<void(TWorkArea& area)> close;
  // Copies every memo the records of `packed` (the pack's new data file, not yet in place)
  // refer to into a new memo file beside the memo file of `area`, and points the M fields
  // of `packed` at the copies; both files are flushed. *copy and *memo are set to the new
  // file's name and the memo file's name: the engine moves the one over the other when it
  // commits the pack. Nothing of the table in use is changed. Called by Pack while the
  // table is held exclusively. false on failure (error recorded, the new file removed).
  std::function<bool(TWorkArea& area, TDbfHandle& packed, std::string* copy, std::string* memo)>
      pack;
};

// --- Expression module -------------------------------------------------------------------
// A compiled expression. Its definition belongs to the expression module; the engine
// holds it only through ExprPtr, whose deleter calls ParserHooks::freeExpr.
struct TExprRec;

struct ExprDeleter {
  void operator()(TExprRec* expr) const;
};
using ExprPtr = std::unique_ptr<TExprRec, ExprDeleter>;

struct ParserHooks {
  // AssignExpr: compiles `text` against the current work area (field names) and the open
  // work areas' aliases (alias->field). Returns an empty pointer after an error, which has
  // been recorded through the engine's error state.
  std::function<ExprPtr(std::string_view text)> assignExpr;
  // FreeExpr: releases what assignExpr allocated. Called only through ExprDeleter, with a
  // non-null pointer, exactly once per compiled expression.
  std::function<void(TExprRec* expr)> freeExpr;
  // Evaluate: evaluates against the current record and returns the result location, the
  // bytes of the result as the expression module lays them out. For a logical result
  // byte 0 is 0 (false) or 1 (true). An empty span after an error (recorded).
  std::function<std::span<const std::uint8_t>(TExprRec& expr)> evaluate;
  // Evaluates the expression the engine variable CurrentKeyExpr designates (set by the
  // index module before it builds a key).
  std::function<std::span<const std::uint8_t>()> evaluateCurrent;
};

// --- Index module ------------------------------------------------------------------------
// Record numbers are 1-based; 0 means "none" (empty index, stepped off the end).
// Engine exceptions raised inside seek, first, last, next and prior are absorbed by the
// index module (the entry then returns 0 / does nothing).
struct IndexHooks {
  std::function<void(std::string_view key)> seek;  // Find
  std::function<bool()> hasControllingIndex;       // order slot 1 holds an index
  std::function<bool()> indexesMaintained;         // any index open and maintained
  std::function<std::int32_t()> first;             // _FindFirstRec
  std::function<std::int32_t()> last;              // _FindLastRec
  std::function<std::int32_t()> next;              // _FindNextRec
  std::function<std::int32_t()> prior;             // _FindPriorRec
  std::function<bool()> bof;                       // controlling index's BOF flag
  std::function<bool()> eof;                       // controlling index's EOF flag
  std::function<void(bool on)> setBof;
  std::function<void(bool on)> setEof;
  std::function<std::string(int order)> indexFileName;  // "" for an empty slot
  std::function<void(TWorkArea& area)> closeAll;        // close every index of `area`
  std::function<void()> storeCurrentKeys;               // StoreCurrentKeys
  std::function<void()> addKeys;                        // AppendNewKey
  std::function<void()> updateKeys;                     // CompareKeys
  std::function<void()> synchronise;                    // SyncIndex over every slot
  std::function<void()> synchroniseControlling;         // SyncIndex of slot 1 (GO)
  std::function<void(bool partOfPack)> reindex;         // Reindex
  // A routine yielding the current record's key text for an order; empty for an empty slot.
  std::function<std::function<std::string()>(int order)> keyText;
  std::function<bool(int order)> ascending;
  std::function<bool(int order)> soundex;
  std::function<bool()> found;
  // The index lock bracket (SetLockSemaphoreProc) around record changes.
  std::function<void()> enterLockBracket;
  std::function<void()> leaveLockBracket;
  // The index read bracket (SetReadSemaphoreProc).
  std::function<void()> enterReadBracket;
  std::function<void()> leaveReadBracket;
  // Inside the lock bracket: a record write could not be taken back after its index updates
  // failed, so the indexes no longer match the table (they are rebuilt before the bracket
  // ends, or by the next program).
  std::function<void()> outOfStep;
};

// All hook tables of the engine.
struct Hooks {
  MemoHooks memo;
  ParserHooks parser;
  bool parserLinked = false;  // set by the expression module with its hooks
  IndexHooks index;
};

// The engine's hook tables (TheEngine().hooks).
MemoHooks& GetMemoHooks();
ParserHooks& GetParserHooks();
IndexHooks& GetIndexHooks();
// True once the expression module registered its hooks.
bool ParserLinked();
void SetParserLinked(bool linked);

}  // namespace payquill
