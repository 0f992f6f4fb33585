// A second program for the shared-index tests: reads commands from standard input, one a
// line, and answers each with one line ("ok ...", or "err <code> <message>").
//   open <dir> <table> <index> [<timeout ticks>]   USE the table shared, open the index
//   slowwrites <micros>          from now on every write of an index file waits first
//   append <last> <amount>       ALock, append, Unlock        -> ok <record>
//   appendmany <prefix> <n>      n appends, each under its own append lock, LAST
//                                <prefix><i> (i = 0..n-1, five digits), AMOUNT i
//                                                             -> ok <last record>
//   rewrite <record> <last>      GO, RLock, Replace, Unlock   -> ok
//   churn <first> <count> <n> [<every> <pause>]
//                                n rewrites, i = 0..n-1: record first + i % count gets
//                                LAST "K<(i * 7919) % 100000, five digits>C" (a new key
//                                each time, all over the index), with a pause of <pause>
//                                microseconds after every <every> of them  -> ok <n>
//   order                        the records in index order   -> ok r1 r2 ...
//   readbracket                  enter the index read bracket -> ok
//   crash                        end at once, without closing anything
//   leave                        end normally (static destruction) with everything open
//   close                        close every table            -> ok
//   quit                         close and end
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/field_slot.h"
#include "engine/kestrel_error.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "index/index_module.h"
#include "index/slow_index_env.h"

using namespace payquill;

namespace {

std::string Status() {
  if (ErrorCode() == 0) return "ok";
  return "err " + std::to_string(ErrorCode()) + " " + ErrorMsg();
}

void SetText(const char* field, std::string text) {
  text.resize(10, ' ');
  PutTextSlot(FieldAddress(FieldNo(field)), text);
}

}  // namespace

int main() {
  SetReportImmediately(false);
  expr::StartExprModule();
  IndexInit();
  std::unique_ptr<testing::SlowIndexEnv> slow;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string answer;
    try {
      SetErrorCode(0);
      if (cmd == "open") {
        std::string dir, table, index;
        int ticks = 0;
        in >> dir >> table >> index >> ticks;
        if (ticks > 0) SetIndexWriterTimeout(ticks);
        if (::chdir(dir.c_str()) != 0) return 2;
        USE(table);
        if (ErrorCode() == 0) SetIndexTo(index, 1);
        answer = Status();
      } else if (cmd == "append") {
        std::string last;
        double amount = 0;
        in >> last >> amount;
        ALock();
        ClearRecord();
        SetText("LAST", last);
        PutRealSlot(FieldAddress(FieldNo("AMOUNT")), amount);
        Append();
        const std::string s = Status();
        Unlock();
        answer = s == "ok" ? "ok " + std::to_string(RecNo()) : s;
      } else if (cmd == "appendmany") {
        std::string prefix;
        int n = 0;
        in >> prefix >> n;
        for (int i = 0; i < n && ErrorCode() == 0; ++i) {
          while (!ALock()) {
          }
          ClearRecord();
          char name[16];
          std::snprintf(name, sizeof name, "%s%05d", prefix.c_str(), i);
          SetText("LAST", name);
          PutRealSlot(FieldAddress(FieldNo("AMOUNT")), i);
          Append();
          Unlock();
        }
        answer = ErrorCode() == 0 ? "ok " + std::to_string(RecNo()) : Status();
      } else if (cmd == "rewrite") {
        long record = 0;
        std::string last;
        in >> record >> last;
        GO(record);
        RLock();
        SetText("LAST", last);
        Replace();
        answer = Status();
        Unlock();
      } else if (cmd == "slowwrites") {
        unsigned micros = 0;
        in >> micros;
        slow = std::make_unique<testing::SlowIndexEnv>(platform::Env::Default(), 0, micros);
        TheEngine().SetEnv(slow.get());
        answer = "ok";
      } else if (cmd == "churn") {
        long first = 0;
        long count = 0;
        long n = 0;
        long every = 0;
        long pause = 0;
        in >> first >> count >> n;
        if (!(in >> every >> pause)) every = 0;
        for (long i = 0; i < n && ErrorCode() == 0; ++i) {
          if (every > 0 && i > 0 && i % every == 0) usleep(static_cast<useconds_t>(pause));
          const long record = first + i % count;
          GO(record);
          while (!RLock()) {
          }
          char name[16];
          std::snprintf(name, sizeof name, "K%05ldC", (i * 7919) % 100000);
          SetText("LAST", name);
          Replace();
          const std::uint16_t code = ErrorCode();
          UnlockRec(record);
          if (code != 0) SetErrorCode(code);
        }
        answer = ErrorCode() == 0 ? "ok " + std::to_string(n) : Status();
      } else if (cmd == "order") {
        std::string out = "ok";
        GoTop();
        while (!dEOF() && ErrorCode() == 0) {
          out += " " + std::to_string(RecNo());
          SKIP(1);
        }
        answer = ErrorCode() == 0 ? out : Status();
      } else if (cmd == "readbracket") {
        GetIndexHooks().enterReadBracket();
        answer = Status();
      } else if (cmd == "crash") {
        ::_exit(0);
      } else if (cmd == "leave") {
        return 0;
      } else if (cmd == "close") {
        CloseAllWorkAreas();
        answer = Status();
      } else if (cmd == "quit") {
        break;
      } else {
        answer = "err 0 unknown command";
      }
    } catch (const EKestrelError& e) {
      answer = "err " + std::to_string(ErrorCode()) + " " + ErrorMsg();
    }
    std::cout << answer << std::endl;
  }
  CloseAllWorkAreas();
  return 0;
}
