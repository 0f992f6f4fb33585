/*
 * Paints each navigator icon from simple shapes. NavigatorGlyph picks the ink colour and asks for
 * one pixmap per size, GlyphPixmap sets up a scaled painter, and DrawGlyph draws in grid units
 * without knowing the final size. The colour is read at the time of the call, so an icon already
 * made keeps it when the palette changes.
 */
#include "controls/navigator_glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>

namespace payquill {
namespace {

// Glyphs are drawn on a 16 x 16 grid and scaled to each pixmap size.
constexpr int kGrid = 16;

QPolygonF Triangle(QPointF a, QPointF b, QPointF c) { return QPolygonF({a, b, c}); }

// Starts with a filled brush and no outline, which suits the bars and triangles; the stroked
// glyphs set their own pen. Pen widths scale with the grid, so 2.2 units become 4.4 pixels at size
// 32.
void DrawGlyph(QPainter& p, TKsNavigateBtn button, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  const QPolygonF left = Triangle({11, 3.5}, {11, 12.5}, {5, 8});
  const QPolygonF right = Triangle({5, 3.5}, {5, 12.5}, {11, 8});
  switch (button) {
    case TKsNavigateBtn::nbFirst:
      p.drawRect(QRectF(3, 3.5, 2, 9));
      p.drawPolygon(Triangle({12, 3.5}, {12, 12.5}, {6, 8}));
      break;
    case TKsNavigateBtn::nbPrior:
      p.drawPolygon(left);
      break;
    case TKsNavigateBtn::nbNext:
      p.drawPolygon(right);
      break;
    case TKsNavigateBtn::nbLast:
      p.drawPolygon(Triangle({4, 3.5}, {4, 12.5}, {10, 8}));
      p.drawRect(QRectF(11, 3.5, 2, 9));
      break;
    case TKsNavigateBtn::nbInsert:
      p.drawRect(QRectF(7, 3, 2, 10));
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case TKsNavigateBtn::nbDelete:
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case TKsNavigateBtn::nbEdit:
      p.drawPolygon(Triangle({3.5, 11}, {12.5, 11}, {8, 5}));
      break;
    case TKsNavigateBtn::nbPost: {
      QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({{3.5, 8.5}, {6.5, 11.5}, {12.5, 4.5}}));
      break;
    }
    case TKsNavigateBtn::nbCancel: {
      QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
      p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
      break;
    }
    case TKsNavigateBtn::nbRefresh: {
      // Arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The
      // arc starts at 60 degrees and sweeps 280 to end at 340, leaving an 80 degree gap.
      QPen pen(ink, 1.8, Qt::SolidLine, Qt::FlatCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Most of a circle, open at the top right, with an arrow head at the open end.
      p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 280 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawPolygon(Triangle({9.5, 2}, {13.5, 4.5}, {9.5, 7}));
      break;
    }
  }
}

QPixmap GlyphPixmap(TKsNavigateBtn button, int size, const QColor& ink) {
  QPixmap pixmap(size, size);
  // A new pixmap's content is undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The cast keeps the fraction: 24 / 16 must give 1.5, where integer division would give 1 and
  // leave the glyph too small.
  painter.scale(static_cast<double>(size) / kGrid, static_cast<double>(size) / kGrid);
  DrawGlyph(painter, button, ink);
  return pixmap;
}

}  // namespace

QIcon NavigatorGlyph(TKsNavigateBtn button) {
  const QColor ink = QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText);
  QIcon icon;
  for (const int size : {16, 24, 32}) icon.addPixmap(GlyphPixmap(button, size, ink));
  return icon;
}

}  // namespace payquill
