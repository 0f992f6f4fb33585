// The start-up of the engine's optional modules and of the table components, run once before
// any window exists (the program entry; window tests call it in their set-up).
#pragma once

#include <QLocale>

#include "table/component_layer.h"

namespace payquill {

// The short date format and separators of `locale` as the component layer takes them.
TKsSystemFormats SystemFormatsOf(const QLocale& locale);

// Fills the memo, expression and index hooks of the engine and starts the component layer with
// `formats` (date format, century and separators of the engine; the Session).
void StartTableModules(const TKsSystemFormats& formats);

}  // namespace payquill
