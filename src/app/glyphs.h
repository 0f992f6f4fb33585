// The tool bar glyphs and the program icon, drawn by the program itself. Each glyph is a
// QIcon; its disabled form is the greyed version QIcon derives from the normal one.
#pragma once

#include <QIcon>

namespace payquill {

enum class Glyph { kPrint, kSave, kLoad, kView, kClear, kNotes, kHelp, kExit };

QIcon ToolGlyph(Glyph glyph);

// The program icon: a quill over a check.
QIcon ProgramIcon();

}  // namespace payquill
