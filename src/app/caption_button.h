// The look of the buttons in a painted caption: a two-pixel bevel in the palette's button
// colours, raised or sunk, with a glyph that is embossed grey when the button is disabled.
#ifndef PAYQUILL_APP_CAPTION_BUTTON_H_
#define PAYQUILL_APP_CAPTION_BUTTON_H_

class QColor;
class QFont;
class QPainter;
class QPalette;
class QRect;

namespace payquill {

enum class CaptionGlyph { kMinimize, kMaximize, kRestore, kClose, kHelp };

// One-pixel bevel on the border of `r`: `topLeft` on the top and left lines, `bottomRight` on
// the bottom and right ones.
void PaintBevel(QPainter& painter, const QRect& r, const QColor& topLeft,
                const QColor& bottomRight);

// Paints a caption button filling `rect`. `font` draws the help button's question mark.
// The painter's state is left as it was.
void PaintCaptionButton(QPainter& painter, const QRect& rect, CaptionGlyph glyph,
                        const QPalette& palette, const QFont& font, bool enabled, bool sunk);

}  // namespace payquill

#endif  // PAYQUILL_APP_CAPTION_BUTTON_H_
