// The commit of a pack that replaces more than one file (the data file and its memo file).
//
// A pack writes the new files beside the old ones under temporary names, flushed to disk,
// and changes nothing else. Then it writes the journal "<table>.$PJ" beside the data file,
// naming each move (temporary name -> final name), flushes it, makes the moves in order
// and removes the journal. So at every moment one of these holds:
//   - no journal (or one cut short, which has no end line): no move was made; the old
//     files are in place, temporary files are strays that the next pack replaces;
//   - a whole journal: every temporary file it names is complete; the moves whose source
//     is gone are done, the others are still to do.
// Opening a table resolves a journal first (ResolvePackJournal): a whole one is carried out
// and removed, one cut short is removed. The packer holds the data file deny-all from its
// start until the journal is gone, so a program that gets the data file deny-all knows the
// packer is gone and no move is under way.
//
// Journal layout (text, one item a line, paths may hold any byte but a line feed):
//   "payquill pack journal 1"
//   for each move: its source path, then its destination path
//   "end <16 hex digits>": FNV-1a 64 of every byte before this line
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/env.h"

namespace payquill {

struct FileMove {
  std::string from;
  std::string to;
};

// "<data file without extension>.$PJ".
std::string PackJournalName(const std::string& dataFileName);

// Writes and flushes the journal. 0 or a platform code; on failure no journal is left.
// A path holding a line feed cannot be journalled: code 123 (invalid name).
int WritePackJournal(platform::Env& env, const std::string& journal,
                     std::span<const FileMove> moves);
// Makes the moves whose source still exists, in order, then removes the journal.
// 0 or the code of the first move that failed (the journal then stays).
int CarryOutPackJournal(platform::Env& env, const std::string& journal,
                        std::span<const FileMove> moves);
// Reads a journal: true with the moves for a whole one, false for a missing or cut one.
bool ReadPackJournal(platform::Env& env, const std::string& journal, std::vector<FileMove>* moves);
// Before a data file is opened: when a pack journal lies beside it and no other program
// holds the data file, finishes the pack it describes (or removes a journal cut short).
// 0, or the code of a move that failed (the journal stays for the next open).
int ResolvePackJournal(platform::Env& env, const std::string& dataFileName);

}  // namespace payquill
