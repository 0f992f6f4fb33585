// quilldb: the command-line tool for the people who look after the tables. Built on the
// engine's public routines (USE, GO, Append, Pack ...) like any other caller.
//
//   quilldb info TABLE                     version byte, record count, header and record
//                                          length, and each field's name, type, length and
//                                          decimals
//   quilldb dump TABLE                     every record (deleted ones included) as one JSON
//                                          object per line, in record order
//   quilldb create TABLE [--memo-format 3|4] NAME,TYPE,LEN,DEC ...
//                                          a table with M fields gets a dBASE III memo
//                                          file, or with --memo-format 4 a dBASE IV one;
//                                          LEN and DEC are whole numbers, C, N and F need
//                                          a LEN, N and F decimals below it, and no two
//                                          names may be the same (upper case, 10 letters)
//   quilldb append TABLE                   JSON lines of the dump's shape from standard
//                                          input, appended to the table opened shared, each
//                                          under the append lock (waiting up to 30 seconds
//                                          while another program holds it)
//   quilldb replace TABLE RECNO [--index INDEX...]
//                                          one JSON object from standard input rewrites
//                                          the fields it names in record RECNO, under the
//                                          record lock (quilldb_replace.h)
//   quilldb pack TABLE [--index INDEX...]  removes the deleted records; each INDEX is then
//                                          rebuilt (quilldb_build.h); without --index the
//                                          index files beside the table that name it are
//                                          listed as stale when records were removed
//   quilldb eval TABLE EXPR                the dBASE expression EXPR for every record
//                                          (quilldb_eval.h)
//   quilldb index TABLE INDEX EXPR [--unique], quilldb reindex TABLE INDEX...
//                                          index builds (quilldb_build.h)
//
// Record lines: {"_recno": 3, "_deleted": false, "NAME": "Smith", "AMOUNT": 12.5,
// "BORN": "1999-03-15", "OK": true}. C values without trailing blanks (UTF-8 in JSON,
// code page 437 in the table), N and F as numbers (null when blank), D as "YYYY-MM-DD" or
// null, L as true/false, M as the memo's text exactly as stored, every byte and line end of
// it (null for none; a binary memo reads "(BLOB)"). On input an M value is a JSON string
// stored as a new memo as it is, but that a line feed alone becomes CR LF, so a dump fed to
// append gives the same texts again. A text holding a character that ends a memo's text in
// the memo file (U+001A in dBASE III, U+001F in dBASE IV: other readers stop there) is
// refused rather than stored cut. A date must be a day of the calendar written YYYY-MM-DD
// exactly. "_recno" is ignored on input.
//
// TABLE and INDEX are paths taken as they are: blanks, quotes, letters beyond ASCII and
// words such as "exclusive", "alias" or "unique" in them are part of the name. Expressions
// and keys are typed in UTF-8 and handed to the engine in the table's code page 437.
//
// Errors print the engine's message (or the line number and what is wrong with a record
// line, which is then not appended) on the error stream; the exit code is then 1 (2 for a
// usage error).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace payquill::tools {

// `progress`: where index builds show their progress (a terminal), or nullptr for none.
int RunQuilldb(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, std::ostream* progress = nullptr);

}  // namespace payquill::tools
