// A second program for the locking tests: it runs engine commands read line by line from
// standard input and answers each with one line on standard output, so a test can make it
// hold a lock while the test process tries the same lock.
//
//   use <command>              USE; answers "ok <1|0> <ErrorCode>"
//   go <r> | rlock <r>         GO r (and RLock); "ok <1|0>"
//   alock | unlock | close     "ok <1|0>"
//   count                      "ok <RecCount>"
//   replace <r> <name>         GO r, RLock, NAME := name, Replace, Unlock; "ok <1|0>"
//   set <r> <field> <value>    GO r, RLock, field := value (C text, N number, L T/F),
//                              Replace, Unlock; "ok <1|0>"
//   delete <r>                 GO r, RLock, DeleteRec, Unlock; "ok <1|0>"
//   pack                       "ok <1|0> <ErrorCode>"
//   append <id> <n>            n records ID=id, SEQ=1..n, NAME "P<id>-<seq>", each under its
//                              own append lock (waiting while another program holds it)
//   watch <target>             re-counts and re-reads the table until it holds <target>
//                              records; "ok <passes>" or "bad <what>"
//   crashpack <n>              Pack, ending the process in the middle of the n-th write to
//                              the packing copy (half of the bytes written); never answers
//   bulk <mode> <n> <k>        reopens the table (mode exclusive or shared; shared takes the
//                              append lock once) and appends n records ID=1, SEQ=1..n, NAME
//                              "B<seq>" in one run, then closes it; with k > 0 the process
//                              ends in the middle of the k-th write to the data file (half
//                              of the bytes written). "ok <n>"
//   bulkhold <mode> <n>        the same without closing or unlocking: "held <n>", then waits
//                              for the next command with the table open
//   quit
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/pack.h"
#include "engine/record_write.h"
#include "engine/work_area.h"

namespace payquill {
namespace {

// A file that ends the process in the middle of its n-th write.
class CrashingFile : public platform::FileWrapper {
 public:
  CrashingFile(std::unique_ptr<platform::File> target, int crashAt)
      : FileWrapper(std::move(target)), crashAt_(crashAt) {}
  platform::IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    if (++writes_ == crashAt_) {
      target().WriteAt(offset, data.first(data.size() / 2));
      ::_exit(9);
    }
    return target().WriteAt(offset, data);
  }

 private:
  int crashAt_;
  int writes_ = 0;
};

class CrashingEnv : public platform::EnvWrapper {
 public:
  explicit CrashingEnv(int crashAt, std::string pattern = "$PK")
      : EnvWrapper(platform::Env::Default()), crashAt_(crashAt), pattern_(std::move(pattern)) {}
  int OpenFile(const std::string& path, const platform::OpenOptions& options,
               std::unique_ptr<platform::File>* out) override {
    const int code = target().OpenFile(path, options, out);
    if (code == 0 && path.find(pattern_) != std::string::npos) {
      *out = std::make_unique<CrashingFile>(std::move(*out), crashAt_);
    }
    return code;
  }

 private:
  int crashAt_;
  std::string pattern_;
};

// Appends n records in one run (see bulk above); false after an error (answered).
bool BulkAppend(const std::string& mode, int n) {
  const std::string name = CurrentDbfFileName();
  USE("");
  if (!USE(name + (mode == "exclusive" ? " exclusive" : "")) || !ALock()) {
    std::cout << "bad open " << ErrorCode() << std::endl;
    return false;
  }
  for (int seq = 1; seq <= n; ++seq) {
    ClearRecord();
    PutIntSlot(FieldAddress(FieldNo("ID")), 1);
    PutIntSlot(FieldAddress(FieldNo("SEQ")), seq);
    PutTextSlot(FieldAddress(FieldNo("NAME")), "B" + std::to_string(seq));
    Append();
    if (ErrorCode() != 0) {
      std::cout << "bad " << ErrorCode() << " " << ErrorMsg() << std::endl;
      return false;
    }
  }
  return true;
}

void AppendRecords(int id, int n) {
  for (int seq = 1; seq <= n; ++seq) {
    while (!ALock()) std::this_thread::yield();
    ClearRecord();
    PutIntSlot(FieldAddress(FieldNo("ID")), id);
    PutIntSlot(FieldAddress(FieldNo("SEQ")), seq);
    PutTextSlot(FieldAddress(FieldNo("NAME")),
                "P" + std::to_string(id) + "-" + std::to_string(seq));
    Append();
    if (ErrorCode() != 0) {
      std::cout << "bad " << ErrorCode() << " " << ErrorMsg() << std::endl;
      return;
    }
    Unlock();
  }
  std::cout << "ok " << n << std::endl;
}

// Re-counts and re-reads until the table holds `target` records. The count must never go
// down and every record read must be intact.
void Watch(std::int64_t target) {
  std::int64_t last = 0;
  int passes = 0;
  while (last < target) {
    const std::int64_t count = RecCount();
    if (count < last) {
      std::cout << "bad count went down " << last << " -> " << count << std::endl;
      return;
    }
    last = count;
    ++passes;
    GoTop();
    for (std::int64_t r = 1; r <= count && !dEOF(); ++r) {
      const int id = GetIntSlot(FieldAddress(FieldNo("ID")));
      const int seq = GetIntSlot(FieldAddress(FieldNo("SEQ")));
      std::string name = GetTextSlot(FieldAddress(FieldNo("NAME")));
      name.erase(name.find_last_not_of(' ') + 1);
      if (Deleted() || id < 1 || id > 4 ||
          name != "P" + std::to_string(id) + "-" + std::to_string(seq)) {
        std::cout << "bad record " << RecNo() << " '" << name << "'" << std::endl;
        return;
      }
      SKIP(1);
      if (ErrorCode() != 0) {
        std::cout << "bad skip " << ErrorMsg() << std::endl;
        return;
      }
    }
  }
  std::cout << "ok " << passes << std::endl;
}

}  // namespace
}  // namespace payquill

int main() {
  using namespace payquill;
  SetReportImmediately(false);
  std::unique_ptr<CrashingEnv> crashing;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    SetErrorCode(0);
    if (cmd == "use") {
      std::string rest;
      std::getline(in, rest);
      const bool ok = USE(rest);
      std::cout << "ok " << ok << " " << ErrorCode() << std::endl;
    } else if (cmd == "go" || cmd == "rlock") {
      std::int64_t r = 0;
      in >> r;
      GO(r);
      const bool ok = cmd == "go" ? ErrorCode() == 0 : RLock();
      std::cout << "ok " << ok << std::endl;
    } else if (cmd == "replace") {
      std::int64_t r = 0;
      std::string name;
      in >> r >> name;
      GO(r);
      bool ok = RLock();
      PutTextSlot(FieldAddress(FieldNo("NAME")), name);
      Replace();
      ok = ok && ErrorCode() == 0;
      Unlock();
      std::cout << "ok " << ok << std::endl;
    } else if (cmd == "set" || cmd == "delete") {
      std::int64_t r = 0;
      std::string field, value;
      in >> r >> field >> value;
      GO(r);
      bool ok = RLock();
      if (cmd == "delete") {
        DeleteRec();
      } else {
        const int n = FieldNo(field);
        const auto slot = FieldAddress(n);
        if (FieldType(n) == 'L') {
          PutLogicalSlot(slot, value == "T");
        } else if (FieldType(n) != 'N') {
          PutTextSlot(slot, value);
        } else if (FieldDec(n) == 0) {
          PutIntSlot(slot, std::stoi(value));
        } else {
          PutRealSlot(slot, std::stod(value));
        }
        Replace();
      }
      ok = ok && ErrorCode() == 0;
      Unlock();
      std::cout << "ok " << ok << std::endl;
    } else if (cmd == "alock") {
      std::cout << "ok " << ALock() << std::endl;
    } else if (cmd == "unlock") {
      Unlock();
      std::cout << "ok 1" << std::endl;
    } else if (cmd == "close") {
      USE("");
      std::cout << "ok 1" << std::endl;
    } else if (cmd == "count") {
      std::cout << "ok " << RecCount() << std::endl;
    } else if (cmd == "pack") {
      const bool ok = Pack();
      std::cout << "ok " << ok << " " << ErrorCode() << std::endl;
    } else if (cmd == "append") {
      int id = 0, n = 0;
      in >> id >> n;
      AppendRecords(id, n);
    } else if (cmd == "watch") {
      std::int64_t target = 0;
      in >> target;
      Watch(target);
    } else if (cmd == "crashpack") {
      int n = 0;
      in >> n;
      crashing = std::make_unique<CrashingEnv>(n);
      // The table must be opened through the crashing Env: reopen it.
      const std::string name = CurrentDbfFileName();
      USE("");
      TheEngine().SetEnv(crashing.get());
      USE(name + " exclusive");
      Pack();
      std::cout << "survived " << ErrorCode() << std::endl;
    } else if (cmd == "bulk" || cmd == "bulkhold") {
      std::string mode;
      int n = 0, k = 0;
      in >> mode >> n >> k;
      if (k > 0) {
        crashing = std::make_unique<CrashingEnv>(k, ".DBF");
        TheEngine().SetEnv(crashing.get());
      }
      if (!BulkAppend(mode, n)) continue;
      if (cmd == "bulk") {
        USE("");
        std::cout << "ok " << n << " " << ErrorCode() << std::endl;
      } else {
        std::cout << "held " << n << std::endl;
      }
    } else if (cmd == "quit") {
      break;
    } else {
      std::cout << "bad command" << std::endl;
    }
  }
  CloseAllWorkAreas();
  return 0;
}
