// quilldb eval TABLE EXPR: compiles EXPR against TABLE and prints, for every record in
// record order (deleted ones included), the record number, a tab and the value: C and M as
// the text (UTF-8), N with the result's decimals, D as its DTOC text in the tool's date
// format (YYYY.MM.DD), L as .T. or .F.
//
// A compile error prints the compiler's message on the error stream and gives exit code 1;
// so does an engine error. An error during an evaluation (a divide by zero) is printed with
// its record number and the value printed anyway; the exit code is then 1.
#pragma once

#include <iosfwd>
#include <string>

namespace payquill::tools {

int EvalTable(const std::string& table, const std::string& text, std::ostream& out,
              std::ostream& err);

}  // namespace payquill::tools
