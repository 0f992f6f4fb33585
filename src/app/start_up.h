// The start-up of the engine's optional modules and of the table components, run once before
// any window exists (the program entry; window tests call it in their set-up).
#pragma once

#include <QLocale>

#include "table/component_layer.h"

namespace payquill {

// The short date format of `locale` when it writes a date as three numbers (day, month and
// year); otherwise "MM/dd/yyyy". The C locale's "d MMM yyyy" names the month, which neither
// the table's date texts nor its date conversion can read.
QString NumericShortDateFormat(const QLocale& locale);

// The short date format (as NumericShortDateFormat gives it) and separators of `locale` as the
// component layer takes them.
TKsSystemFormats SystemFormatsOf(const QLocale& locale);

// Names the application "Payquill" (the title of the plain message box; settings). It sets no
// display name: the window system would add that to every window title ("Check Notes —
// Payquill"), and the windows' captions are exactly their own.
void NameApplication();

// Fills the memo, expression and index hooks of the engine and starts the component layer with
// `formats` (date format, century and separators of the engine; the Session).
void StartTableModules(const TKsSystemFormats& formats);

}  // namespace payquill
