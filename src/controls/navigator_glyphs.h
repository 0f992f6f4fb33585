// The navigator's button glyphs, drawn by the program: they must not depend on a font having
// symbols such as "skip to start", which many installed fonts lack (the button would show an
// empty box). Each glyph is a QIcon in the button text colour; its disabled form is the greyed
// version QIcon derives from it.
#pragma once

#include <QIcon>

#include "controls/ks_navigator.h"

namespace payquill {

QIcon NavigatorGlyph(TKsNavigateBtn button);

}  // namespace payquill
