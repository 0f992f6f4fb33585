// The text of every engine error code.
#include <string>
#include <string_view>

#include "engine/error.h"

namespace payquill {
namespace {

// One row of the table that ErrorDescription searches from top to bottom. The search does not
// depend on the ascending order of the rows, and gaps such as 7 or 232 to 238 simply find no
// match. Give each code a single row, because the first match wins and a later duplicate would
// never be reached. Different codes may share a text: 4 and 18 both read "Too many open files".
struct CodeText {
  std::uint16_t code;
  // Points at a string literal, which lives as long as the program, so the view ErrorDescription
  // returns stays valid after the call. A new row needs text with the same lifetime; a view of a
  // temporary string would dangle.
  std::string_view text;
};

// Codes 1..162 are the file-system and run-time error numbers of failed file operations,
// passed through unchanged; 200 and above are the engine's own.
constexpr CodeText kCodeTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {9, "Memory block address invalid"},
    {10, "Environment invalid"},
    {11, "Format invalid"},
    {12, "Invalid file access code"},
    {13, "Data invalid"},
    {14, "Unknown unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Too many open files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error in data"},
    {24, "Bad drive request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {29, "Device write fault"},
    {30, "Device read fault"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File lock violation"},
    {34, "Disk change invalid"},
    {35, "File Control Block unavailable"},
    {36, "File sharing buffer overflow"},
    {50, "Unsupported network request"},
    {51, "Remote machine not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Device no longer exists on network"},
    {56, "Net-Bios command limit exceeded"},
    {57, "Error in network adapter hardware"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Remote adapter incompatible"},
    {100, "Disk read error"},
    {101, "Disk write error (probable cause: Disk Full)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "File sharing violation"},
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    {210, "Not a dBASE data file"},
    {211, "Invalid database field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "File already in use"},
    {215, "No database in use"},
    {216, "GP Fault"},
    {217, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {224, "Cyclical relationship detected"},
    {225, "Exclusive Use() required"},
    {226, "BROWSE not active"},
    {227, "Insufficient disk space "},
    {228, "Unbalanced Push/Pop operation "},
    {229, "dBASE IV memo files not supported"},
    {230, "No dBASE memory variables loaded"},
    {231, "Screen library not open"},
    {239, "Missing colon in time"},
    {240, "Non-numeric character in time"},
    {241, "Invalid time specified"},
    {242, "Negative time specified"},
    {243, "TimeDiff result negative"},
    {254, "Kestrel internal error"},
    {266, "Invalid size"},
    {1003, "Invalid memo address"},
    {1004, "Disk full"},
    {1005, "Memo file write error"},
    {1007, "Memo file is already open"},
    {1012, "Insufficient disk space to pack memo file"},
    {1017, "Cannot lock memo file"},
    {1018, "Cannot unlock memo file"},
    {1019, "Invalid memo operation: database not open or no memo field in database"},
    {1100, "Not a valid operation on Linked List"},
    {1101, "Virtual File Manager Unit not Linked in"},
    {1102, "Virtual File Memory Management Error"},
    {1103, "Invalid Operation "},
    {1200, "Record not locked"},
    {1201, "File not locked"},
    {1202,
     "Semaphore file error. Possible solutions: log into network or load SHARE.EXE before "
     "running Windows"},
    {1300, "File format not supported"},
};

}  // namespace

// Always returns some text and leaves the recorded error untouched. Code 0 has no row, so it reads
// "Undefined error" here, while ErrorText turns the same code into an empty string.
std::string_view ErrorDescription(std::uint16_t code) {
  // Both ends belong to the range: 1203 and 1299 read "Network Error", while 1202 and 1300 have
  // rows of their own. The test comes before the table search, so a row added for a code inside
  // the range would have no effect until this condition is narrowed.
  if (code >= 1203 && code <= 1299) return "Network Error";
  for (const CodeText& entry : kCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  // Reached by codes with neither a row nor a place in the range, such as 7 or 1301.
  return "Undefined error";
}

// Wraps the description with the number: 5 gives "Error # 5 (File access denied)" and 1250 gives
// "Error # 1250 (Network Error)". ReportError puts this line ahead of the recorded message.
std::string ErrorText(std::uint16_t code) {
  // Without this exit, code 0 would come out as "Error # 0 (Undefined error)", as if something had
  // failed.
  if (code == 0) return {};
  std::string text = "Error # " + std::to_string(code) + " (";
  // Appended in a separate step because += accepts a string_view directly, without building a
  // temporary string.
  text += ErrorDescription(code);
  text += ')';
  return text;
}

}  // namespace payquill
