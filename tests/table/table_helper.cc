// A second program for the table component tests: it opens the same table through the
// engine and runs commands read line by line from standard input, answering each with one
// line, so a test can hold a lock in another process or check what another process sees.
//
//   use <command>          USE; "ok <1|0> <ErrorCode>"
//   rlock <r>              GO r, then RLock; "ok <1|0>"
//   alock | unlock         "ok <1|0>"
//   count                  "ok <RecCount>"
//   read <r> <field>       GO r; "ok <value>": C and D slots as stored, N and F as numbers,
//                          L as 0/1, M as the memo's lines joined with "|"
//   deleted <r>            GO r; "ok <1|0>"
//   set <r> <field> <text> GO r, RLock, the C field := text, Replace, Unlock; "ok <1|0>"
//   notes <r> <text>       GO r, RLock, the text as a new memo of the M field NOTES,
//                          Replace, Unlock; "ok <1|0>"
//   delete <r>             GO r, RLock, DeleteRec, Unlock; "ok <1|0>"
//   append <field> <text>  a blank record with the C field set to the text, appended under the
//                          append lock; "ok <RecCount>" ("ok 0" when the lock was refused)
//   quit
#include <iostream>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "memo/memo_module.h"

namespace payquill {
namespace {

std::string FieldValue(const std::string& name) {
  const int n = FieldNo(name);
  if (n == 0) return "<no field>";
  const auto slot = FieldAddress(n);
  switch (FieldType(n)) {
    case 'C':
    case 'D':
      return GetTextSlot(slot);
    case 'L':
      return GetLogicalSlot(slot) ? "1" : "0";
    case 'M': {
      MemoLines lines;
      const std::int32_t block = GetIntSlot(slot);
      if (block != 0 && !ReadMemo(*CurrentArea(), block, lines)) return "<memo error>";
      std::string joined;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += "|";
        joined += lines[i].text;
      }
      return joined;
    }
    default: {
      if (FieldDec(n) == 0) return std::to_string(GetIntSlot(slot));
      std::ostringstream out;
      out << GetRealSlot(slot);
      return out.str();
    }
  }
}

int Run() {
  StartEngine();
  InitMemoModule();
  SetReportImmediately(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "use") {
      std::string rest;
      std::getline(in >> std::ws, rest);
      const bool ok = USE(rest);
      std::cout << "ok " << ok << " " << ErrorCode() << std::endl;
    } else if (command == "rlock") {
      std::int64_t r = 0;
      in >> r;
      GO(r);
      std::cout << "ok " << RLock() << std::endl;
    } else if (command == "alock") {
      std::cout << "ok " << ALock() << std::endl;
    } else if (command == "unlock") {
      Unlock();
      std::cout << "ok 1" << std::endl;
    } else if (command == "count") {
      std::cout << "ok " << RecCount() << std::endl;
    } else if (command == "read") {
      std::int64_t r = 0;
      std::string field;
      in >> r >> field;
      GO(r);
      std::cout << "ok " << FieldValue(field) << std::endl;
    } else if (command == "deleted") {
      std::int64_t r = 0;
      in >> r;
      GO(r);
      std::cout << "ok " << Deleted() << std::endl;
    } else if (command == "set" || command == "notes" || command == "delete") {
      std::int64_t r = 0;
      std::string field;
      std::string text;
      in >> r;
      if (command == "set") in >> field;
      std::getline(in >> std::ws, text);
      GO(r);
      bool ok = RLock();
      if (command == "delete") {
        DeleteRec();
      } else if (command == "set") {
        const int n = FieldNo(field);
        PutTextSlot(FieldAddress(n), text.substr(0, FieldLen(n)));
        Replace();
      } else {
        const int n = FieldNo("NOTES");
        std::int32_t block = 0;
        ok = ok && EditMemo(*CurrentArea(), {MemoLine{text}}, 0, &block);
        PutIntSlot(FieldAddress(n), block);
        Replace();
      }
      ok = ok && ErrorCode() == 0;
      Unlock();
      std::cout << "ok " << ok << std::endl;
    } else if (command == "append") {
      std::string field;
      std::string text;
      in >> field;
      std::getline(in >> std::ws, text);
      ClearRecord();
      const int n = FieldNo(field);
      if (n != 0) PutTextSlot(FieldAddress(n), text.substr(0, FieldLen(n)));
      if (!ALock()) {
        std::cout << "ok 0" << std::endl;
        continue;
      }
      Append();
      Unlock();
      std::cout << "ok " << RecCount() << std::endl;
    } else if (command == "quit") {
      break;
    } else {
      std::cout << "bad command" << std::endl;
    }
  }
  CloseAllWorkAreas();
  return 0;
}

}  // namespace
}  // namespace payquill

int main() { return payquill::Run(); }
