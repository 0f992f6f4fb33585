// What the expression compiler and evaluator need from the work areas, and nothing more.
//
// The compiler resolves field names against the current work area and alias->field
// references against the open work areas' aliases; the evaluator reads field values from the
// record image of a work area's current record, the current record number and deleted mark,
// and memo texts. The engine's work-area layer provides the production binding
// (engine_work_areas.h); tests provide their own tables.
//
// Work areas are numbered from 1. Field numbers start at 1. Nothing here reports errors:
// a closed work area or an invalid field number reads as "not there" / blank.
#pragma once

#include <cstdint>
#include <string_view>

namespace payquill::expr {

struct FieldInfo {
  std::string_view name;  // up to 10 characters as stored in the data file
  char type = ' ';        // dBASE type letter: C, N, F, L, D, M (others are not fields here)
  int length = 0;
  int decimals = 0;
};

// The raw bytes of one field of a work area's current record.
struct FieldBytes {
  std::string_view bytes;  // the field's bytes in the record image (its full length)
  bool blank = true;       // read the field as blank: empty table, closed area, bad field
  int length = 0;          // the field's length (for blank C values)
};

// Receives the lines of a memo, in order; returns false to stop the delivery.
class MemoLineSink {
 public:
  virtual bool Line(std::string_view line) = 0;

 protected:
  ~MemoLineSink() = default;
};

class WorkAreaAccess {
 public:
  virtual ~WorkAreaAccess() = default;

  // --- Compile time ---------------------------------------------------------------------
  virtual int CurrentArea() const = 0;
  virtual bool IsOpen(int area) const = 0;
  virtual std::string_view Alias(int area) const = 0;
  virtual int FieldCount(int area) const = 0;
  // REQUIRES: IsOpen(area) and 1 <= fieldNo <= FieldCount(area).
  virtual FieldInfo Field(int area, int fieldNo) const = 0;

  // --- Evaluation time (hot: called for every field reference of every evaluation) ------
  virtual FieldBytes ReadField(int area, int fieldNo) const = 0;
  // The current record number; 0 when the area is not open.
  virtual std::int32_t RecNo(int area) const = 0;
  // The current record's deleted mark (the record image's first byte is '*').
  virtual bool IsDeleted(int area) const = 0;
  // Delivers the lines of the memo at `block` of `area`'s memo file. Without a memo module,
  // a closed area, or block 0, nothing is delivered.
  virtual void ReadMemo(int area, std::int32_t block, MemoLineSink& sink) const = 0;
};

}  // namespace payquill::expr
