// Start-up and engine-wide state of the component layer: the logical words, the system's
// regional formats as handed in by the application, the warning mode and the one Session.
#pragma once

#include <memory>
#include <string>

#include "table/ks_messages.h"

namespace payquill {

class TKsSession;

// The system's regional settings as the caller read them (the app from QLocale::system(),
// tests explicitly). shortDateFormat uses the letters d, M and y ("MM/dd/yyyy", "dd.MM.yyyy").
struct TKsSystemFormats {
  std::string shortDateFormat = "M/d/yyyy";
  char dateSeparator = '/';
  char decimalSeparator = '.';
  char thousandSeparator = ',';
};

// Runs once at program start, before any table component exists: loads the logical words,
// hands the separators to the engine, derives the engine's century setting and date format
// from the short date format, and creates the Session. Calling it again starts afresh.
void InitComponentLayer(const TKsSystemFormats& system);

// Destroys the Session. Components that still exist are no longer registered anywhere.
void ShutdownComponentLayer();

// The registry of table components; nullptr before InitComponentLayer and after shutdown.
TKsSession* Session();

// The system's regional formats as they stand now: the short date format and date separator
// are rewritten when the engine's date format is applied at start-up.
const TKsSystemFormats& SystemFormats();

// Logical words of the current language (at most 20 characters each): "yes", "no", "true",
// "false" until InitComponentLayer loads them from the string table.
const std::string& YesWord();
const std::string& NoWord();
const std::string& TrueWord();
const std::string& FalseWord();

}  // namespace payquill
