#include "app/caption_button.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <algorithm>

namespace payquill {

namespace {

// Outline of a window: a two-pixel title line on top, one-pixel sides and bottom.
void PaintWindowOutline(QPainter& painter, const QRect& w, const QColor& color) {
  painter.fillRect(w.left(), w.top(), w.width(), 2, color);
  painter.fillRect(w.left(), w.top(), 1, w.height(), color);
  painter.fillRect(w.right(), w.top(), 1, w.height(), color);
  painter.fillRect(w.left(), w.bottom(), w.width(), 1, color);
}

// Paints `glyph` inside the square `r` in `color`; `face` is the button's face colour.
void PaintGlyph(QPainter& painter, const QRect& r, CaptionGlyph glyph, const QColor& color,
                const QColor& face, const QFont& font) {
  const int side = r.width();
  switch (glyph) {
    case CaptionGlyph::kClose: {
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(color, std::max(2, side / 4), Qt::SolidLine, Qt::FlatCap));
      const QRectF f = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
      painter.drawLine(f.topLeft(), f.bottomRight());
      painter.drawLine(f.topRight(), f.bottomLeft());
      painter.setRenderHint(QPainter::Antialiasing, false);
      break;
    }
    case CaptionGlyph::kMaximize:
      PaintWindowOutline(painter, r, color);
      break;
    case CaptionGlyph::kRestore: {
      // Two overlapping windows, the front one hiding the back one's corner.
      const int s = side * 2 / 3;
      const QRect back(r.right() + 1 - s, r.top(), s, s);
      const QRect front(r.left(), r.bottom() + 1 - s, s, s);
      PaintWindowOutline(painter, back, color);
      painter.fillRect(front, face);
      PaintWindowOutline(painter, front, color);
      break;
    }
    case CaptionGlyph::kMinimize:
      painter.fillRect(r.left() + 1, r.bottom() - 1, r.width() * 2 / 3, 2, color);
      break;
    case CaptionGlyph::kHelp: {
      QFont big = font;
      big.setPixelSize(std::max(6, r.height() + 2));
      painter.setFont(big);
      painter.setPen(color);
      painter.drawText(r.adjusted(-2, -2, 2, 2), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
  }
}

}  // namespace

void PaintBevel(QPainter& painter, const QRect& r, const QColor& topLeft,
                const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

void PaintCaptionButton(QPainter& painter, const QRect& rect, CaptionGlyph glyph,
                        const QPalette& palette, const QFont& font, bool enabled, bool sunk) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor face = palette.color(QPalette::Active, QPalette::Button);
  const QColor outerLight = palette.color(QPalette::Active, QPalette::Light);
  const QColor innerLight = palette.color(QPalette::Active, QPalette::Midlight);
  const QColor outerDark = palette.color(QPalette::Active, QPalette::Shadow);
  const QColor innerDark = palette.color(QPalette::Active, QPalette::Dark);
  painter.fillRect(rect, face);
  // Raised lights the top-left and darkens the bottom-right; sunk the other way round.
  if (sunk) {
    PaintBevel(painter, rect, outerDark, outerLight);
    PaintBevel(painter, rect.adjusted(1, 1, -1, -1), innerDark, innerLight);
  } else {
    PaintBevel(painter, rect, outerLight, outerDark);
    PaintBevel(painter, rect.adjusted(1, 1, -1, -1), innerLight, innerDark);
  }

  // The glyph fills a square centred in the face, one pixel down and right while sunk.
  const int side = std::max(4, std::min(rect.width(), rect.height()) - 6);
  QRect square(0, 0, side, side);
  square.moveCenter(rect.center());
  if (sunk) square.translate(1, 1);
  if (enabled) {
    PaintGlyph(painter, square, glyph, palette.color(QPalette::Active, QPalette::ButtonText), face,
               font);
  } else {
    // Embossed: a light copy one pixel down and right under a grey one.
    PaintGlyph(painter, square.translated(1, 1), glyph, outerLight, face, font);
    PaintGlyph(painter, square, glyph, palette.color(QPalette::Disabled, QPalette::ButtonText),
               face, font);
  }
  painter.restore();
}

}  // namespace payquill
