#include "table/component_layer.h"

#include <algorithm>

#include "engine/date_text.h"
#include "engine/error.h"
#include "table/component_state.h"
#include "table/index_routines.h"
#include "table/session.h"
#include "table/string_table.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

constexpr std::size_t kMaxWordLength = 20;

ComponentLayerState& State() { return ComponentState(); }

std::string LoadWord(std::uint16_t number) { return LoadKsText(number).substr(0, kMaxWordLength); }

}  // namespace

void InitComponentLayer(const TKsSystemFormats& system) {
  ComponentLayerState& state = State();
  // 1. Logical words.
  state.yesWord = LoadWord(57859);
  state.noWord = LoadWord(57860);
  state.trueWord = LoadWord(57857);
  state.falseWord = LoadWord(57858);
  // 2. Separators: the number text routines take the decimal separator from here.
  state.formats = system;
  // 3. Century setting from the short date format.
  SetCenturyOn(AsciiUpper(system.shortDateFormat).find("YYYY") != std::string::npos);
  // 4. Date format from the order of the short date format and its separator.
  SetDateFormat(0);
  const char lead = system.shortDateFormat.empty() ? '\0' : system.shortDateFormat.front();
  int type = -1;
  if (lead == 'D' || lead == 'd') {
    switch (system.dateSeparator) {
      case '-':
        type = 3;
        break;
      case '.':
        type = 5;
        break;
      case '/':
        type = 2;
        break;
      default:
        break;  // any other separator leaves format 0
    }
  } else if (lead == 'Y' || lead == 'y') {
    type = 1;
  }
  if (type >= 0) {
    SetDateFormat(type);
    // Setting the engine's date format rewrites the system's short date format too.
    state.formats.shortDateFormat = ShortDateFormat();
    state.formats.dateSeparator = DateSeparator();
  }
  // 5. A new session.
  state.session = std::make_unique<TKsSession>();
}

TIndexRoutines& IndexRoutines() { return State().indexRoutines; }

bool ReportIndexUnitMissing(std::string_view operation) {
  SetError(220, "Index unit not linked in. [" + std::string(operation) + "]");
  return false;
}

void ShutdownComponentLayer() { State().session.reset(); }

TKsSession* Session() { return State().session.get(); }
const TKsSystemFormats& SystemFormats() { return State().formats; }
const std::string& YesWord() { return State().yesWord; }
const std::string& NoWord() { return State().noWord; }
const std::string& TrueWord() { return State().trueWord; }
const std::string& FalseWord() { return State().falseWord; }

}  // namespace payquill
