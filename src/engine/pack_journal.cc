/*
 * Records the file moves that commit a pack and finishes them after an interruption.
 * WritePackJournal stores the moves as text closed by a hash line; CarryOutPackJournal makes them
 * and then deletes the journal. ResolvePackJournal ties the steps together before an open: it
 * takes the data file deny-all, reads the journal back, and carries it out or deletes it. The hash
 * line tells a whole journal from a partial one, so no move is made from a list that does not
 * match it.
 */
#include "engine/pack_journal.h"

#include <cstdio>
#include <memory>

#include "engine/file_name.h"

namespace payquill {
namespace {

constexpr std::string_view kFirstLine = "payquill pack journal 1\n";

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // give another hash.
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Whether `path` names a file (FileExists would read * and ? in it as a pattern).
bool Exists(platform::Env& env, const std::string& path) {
  platform::OpenOptions mode;
  mode.access = platform::Access::kReadOnly;
  std::unique_ptr<platform::File> file;
  if (env.OpenFile(path, mode, &file) != 0) return false;
  file->Close();
  return true;
}

std::string EndLine(std::string_view body) {
  // Four characters, 16 zero-padded digits, a line feed and the terminator take 22 bytes.
  char line[32];
  std::snprintf(line, sizeof line, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
  return line;
}

}  // namespace

std::string PackJournalName(const std::string& dataFileName) {
  return ChangeExtension(dataFileName, "$PJ");
}

int WritePackJournal(platform::Env& env, const std::string& journal,
                     std::span<const FileMove> moves) {
  std::string text(kFirstLine);
  for (const FileMove& m : moves) {
    // A line feed would split one path in two and shift the pairs after it; the test runs before
    // the file is opened.
    if (m.from.find('\n') != std::string::npos || m.to.find('\n') != std::string::npos) return 123;
    text += m.from + "\n" + m.to + "\n";
  }
  text += EndLine(text);
  platform::OpenOptions mode;
  mode.disposition = platform::Disposition::kCreateAlways;
  std::unique_ptr<platform::File> file;
  int code = env.OpenFile(journal, mode, &file);
  if (code == 0) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const platform::IoResult r = file->WriteAt(0, bytes);
    code = r.error != 0 ? r.error : (r.count < bytes.size() ? 101 : 0);
    if (code == 0) code = file->Flush();
    // Closed even after a failed write, before the deletion below; the first error is the one
    // returned.
    const int closed = file->Close();
    if (code == 0) code = closed;
  }
  if (code != 0 && file) env.DeleteFile(journal);
  return code;
}

int CarryOutPackJournal(platform::Env& env, const std::string& journal,
                        std::span<const FileMove> moves) {
  for (const FileMove& m : moves) {
    // If the second move failed, a new run skips the first, whose source is gone, and tries the
    // second again.
    if (!Exists(env, m.from)) continue;  // moved before
    if (const int code = env.RenameFile(m.from, m.to); code != 0) return code;
  }
  return env.DeleteFile(journal);
}

bool ReadPackJournal(platform::Env& env, const std::string& journal, std::vector<FileMove>* moves) {
  moves->clear();
  std::unique_ptr<platform::File> file;
  platform::OpenOptions mode;
  mode.access = platform::Access::kReadOnly;
  if (env.OpenFile(journal, mode, &file) != 0) return false;
  std::uint64_t size = 0;
  if (file->Size(&size) != 0 || size > (1u << 20)) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  const platform::IoResult r =
      file->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  file->Close();
  if (r.error != 0 || r.count != text.size()) return false;
  // The end line is the last one and covers everything before it.
  if (text.size() < kFirstLine.size() + 21 || text.back() != '\n') return false;
  // The search skips the final line feed and so finds the start of the last line. Without an
  // earlier line feed, npos + 1 gives 0 and the comparison below fails.
  const std::size_t endAt = text.rfind('\n', text.size() - 2) + 1;
  const std::string_view body(text.data(), endAt);
  if (text.compare(endAt, std::string::npos, EndLine(body)) != 0) return false;
  if (body.substr(0, kFirstLine.size()) != kFirstLine) return false;
  std::vector<std::string> lines;
  for (std::size_t at = kFirstLine.size(); at < body.size();) {
    const std::size_t nl = body.find('\n', at);
    lines.emplace_back(body.substr(at, nl - at));
    at = nl + 1;
  }
  if (lines.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < lines.size(); i += 2) moves->push_back({lines[i], lines[i + 1]});
  return true;
}

int ResolvePackJournal(platform::Env& env, const std::string& dataFileName) {
  const std::string journal = PackJournalName(dataFileName);
  if (!Exists(env, journal)) return 0;  // the usual case: one failed open
  // Held deny-all while the journal is looked at: no packer is at work, and no other
  // program resolves it at the same time.
  platform::OpenOptions mode;
  mode.share = platform::Share::kDenyAll;
  std::unique_ptr<platform::File> hold;
  if (env.OpenFile(dataFileName, mode, &hold) != 0) return 0;  // the open itself will tell
  int code = 0;
  std::vector<FileMove> moves;
  // Another program may have removed the journal between the first test and the hold; the read
  // then fails, and the second Exists avoids deleting a file that is gone.
  if (ReadPackJournal(env, journal, &moves)) {
    code = CarryOutPackJournal(env, journal, moves);
  } else if (Exists(env, journal)) {
    code = env.DeleteFile(journal);  // cut short: no move was made
  }
  hold->Close();
  return code;
}

}  // namespace payquill
