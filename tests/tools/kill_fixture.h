// What the kill tests share: a table kept as a pristine copy beside it and put back before
// every kill, and the table read two ways after a kill, by quilldb (which also finishes or
// undoes what the killed program left) and by python3-dbfread, each as sorted lines so that
// two states compare whole.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tools/quilldb_fixture.h"
#include "tools/spawn.h"

namespace payquill::tools {

inline std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class KillFixture : public QuilldbFixture {
 protected:
  // Copies `files` (names in the scratch folder) into pristine/, for Restore().
  void KeepPristine(std::initializer_list<const char*> files) {
    files_.assign(files.begin(), files.end());
    std::filesystem::create_directories(Path("pristine"));
    for (const std::string& f : files_) std::filesystem::copy_file(Path(f), Path("pristine/" + f));
  }

  // Puts the kept files back as they were, and nothing else beside them.
  void Restore() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    }
    for (const std::string& f : files_) std::filesystem::copy_file(Path("pristine/" + f), Path(f));
  }

  // Every record as quilldb dumps it, without its record number, sorted.
  std::vector<std::string> Ours() {
    const QuilldbResult dumped = Run({"dump", table_});
    EXPECT_EQ(dumped.rc, 0) << dumped.err;
    std::vector<std::string> lines = SortedLines(dumped.out);
    for (std::string& line : lines) line.erase(1, line.find(',') + 1);  // drop "_recno": n,
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Every record as python3-dbfread reads it, deleted ones included, sorted: a JSON list of
  // the fields `columns` (a Python expression list such as "r['NAME'], r['NOTE']") and the
  // deleted mark.
  std::vector<std::string> Theirs(const std::string& columns) {
    const std::string script = Path("pristine/read.py");
    if (!std::filesystem::exists(script)) {
      std::ofstream py(script);
      py << "import json, sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1], encoding='cp437', load=True)\n"
            "for d, rs in ((False, t.records), (True, t.deleted)):\n"
            "    for r in rs: print(json.dumps(["
         << columns << ", d]))\n";
    }
    const Exit e = Spawn({PAYQUILL_PYTHON, script, table_}, Path("pristine/py.out"));
    EXPECT_EQ(e.code, 0) << "python3-dbfread is needed (scripts/deps installs it)";
    return SortedLines(ReadText(Path("pristine/py.out")));
  }

  std::string table_;

 private:
  std::vector<std::string> files_;
};

}  // namespace payquill::tools
