// Names of files the engine is about to create, checked against the files open tables use,
// so that an index build, a create or a work file can never take the place of a table's own
// data file or memo file.
#pragma once

#include <string>

#include "platform/env.h"

namespace payquill {

// Whether `a` and `b` name one file: the same file where both exist (device and inode, so
// links and other spellings of a path count too), or two names in one directory that differ
// only in ASCII letter case. The engine finds a table's memo file and its index files under
// either case of their extension, so such names must never stand for two files of one table.
bool SameFileName(platform::Env& env, const std::string& a, const std::string& b);

// The file of a table open in any work area that a new file named `candidate` would take the
// place of: its data file or its memo file. Empty when there is none.
std::string OpenTableFileNamed(const std::string& candidate);

}  // namespace payquill
