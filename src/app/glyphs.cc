/*
 * Draws small pictures with QPainter on a transparent square pixmap and wraps them as icons.
 * ToolGlyph leaves the choice of picture to the switch in Paint, while ProgramIcon combines two
 * shape helpers directly. Later shapes cover earlier ones, so the order of the drawing calls is
 * part of each picture.
 */
#include "app/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace payquill {
namespace {

// The coordinates below are written for a 32 pixel square; changing this number alone resizes the
// canvas but not the drawings.
constexpr int kSize = 32;

const QColor kInk(40, 40, 60);
const QColor kPaper(250, 250, 240);
const QColor kBlue(40, 90, 180);
const QColor kGreen(40, 140, 70);
const QColor kRed(190, 40, 40);
const QColor kYellow(240, 200, 70);

// The two writing lines lie at 45% and 75% of the height. For the program icon, with top 12 and
// height 16, that is y 19.2 and 24; the lower line stops at the middle.
void DrawCheckForm(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(225, 240, 225));
  p.drawRect(r);
  p.setPen(QPen(kInk, 1));
  const double y1 = r.top() + r.height() * 0.45;
  const double y2 = r.top() + r.height() * 0.75;
  p.drawLine(QPointF(r.left() + 3, y1), QPointF(r.right() - 3, y1));
  p.drawLine(QPointF(r.left() + 3, y2), QPointF(r.center().x(), y2));
}

// Two curves between tip and end, with control points mirrored across the diagonal, close into a
// slim leaf. With tip (12, 24) and length 26 the end is (30.2, 5.8), still inside the canvas; the
// shaft stops short of it at (26.3, 9.7).
void DrawQuill(QPainter& p, QPointF tip, double length) {
  QPainterPath feather;
  const QPointF end = tip + QPointF(length * 0.7, -length * 0.7);
  feather.moveTo(tip);
  feather.quadTo(tip + QPointF(length * 0.05, -length * 0.6), end);
  feather.quadTo(tip + QPointF(length * 0.6, -length * 0.05), tip);
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(245, 245, 255));
  p.drawPath(feather);
  p.drawLine(tip, tip + QPointF(length * 0.55, -length * 0.55));
}

void Paint(QPainter& p, Glyph glyph) {
  // There is no default branch: a Glyph without a case here would give a fully transparent icon.
  switch (glyph) {
    case Glyph::kPrint:
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kPaper);
      p.drawRect(QRectF(9, 3, 14, 10));  // paper going in
      // Painted back to front: the body hides the foot of the paper from y 12, and the printed
      // page then covers the body from y 20 and hangs out below it.
      p.setBrush(QColor(160, 160, 170));
      p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);  // body
      p.setBrush(kPaper);
      p.drawRect(QRectF(8, 20, 16, 9));  // printed page
      p.setBrush(kGreen);
      p.drawEllipse(QRectF(24, 15, 3, 3));
      break;
    case Glyph::kSave: {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kBlue);
      p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
      p.setBrush(QColor(220, 220, 230));
      p.drawRect(QRectF(9, 4, 14, 9));  // shutter
      p.setBrush(kPaper);
      p.drawRect(QRectF(8, 17, 16, 11));  // label
      break;
    }
    case Glyph::kLoad: {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kYellow);
      QPolygonF folder({{3, 9}, {12, 9}, {14, 12}, {28, 12}, {28, 27}, {3, 27}});
      p.drawPolygon(folder);
      p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(16, 3), QPointF(16, 20));  // arrow out of the folder
      p.drawLine(QPointF(11, 15), QPointF(16, 21));
      p.drawLine(QPointF(21, 15), QPointF(16, 21));
      break;
    }
    case Glyph::kView: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kPaper);
      p.drawRect(QRectF(3, 5, 26, 22));
      p.setBrush(kBlue);
      p.drawRect(QRectF(3, 5, 26, 5));
      // Row lines at y 15, 20 and 25, continuing the spacing from the blue bar's lower edge at 10.
      for (int y = 15; y < 27; y += 5) p.drawLine(QPointF(3, y), QPointF(29, y));
      p.drawLine(QPointF(12, 5), QPointF(12, 27));
      break;
    }
    case Glyph::kClear: {
      DrawCheckForm(p, QRectF(2, 6, 22, 14));
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(QColor(240, 140, 160));
      // The eraser comes after the check form and so lies over its lower right corner.
      QPolygonF eraser({{14, 26}, {24, 16}, {30, 22}, {20, 30}});
      p.drawPolygon(eraser);
      break;
    }
    case Glyph::kNotes: {
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(kYellow.lighter(130));
      // The lower right corner is cut off between (27, 22) and (20, 29).
      QPolygonF note({{5, 3}, {27, 3}, {27, 22}, {20, 29}, {5, 29}});
      p.drawPolygon(note);
      for (int y = 9; y <= 21; y += 4) p.drawLine(QPointF(9, y), QPointF(23, y));
      break;
    }
    case Glyph::kHelp: {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(kBlue);
      p.drawEllipse(QRectF(3, 3, 26, 26));
      QFont font(QStringLiteral("DejaVu Sans"));
      // A size in pixels, not points, keeps the mark in proportion to the circle at any screen
      // resolution.
      font.setPixelSize(20);
      font.setBold(true);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case Glyph::kExit: {
      p.setPen(QPen(kInk, 1.5));
      p.setBrush(QColor(150, 100, 60));
      p.drawRect(QRectF(5, 3, 14, 26));  // door
      p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14, 16), QPointF(29, 16));  // arrow leaving
      p.drawLine(QPointF(24, 11), QPointF(29, 16));
      p.drawLine(QPointF(24, 21), QPointF(29, 16));
      break;
    }
  }
}

// A new QPixmap starts with undefined pixels, so it is cleared before anything is drawn.
QPixmap Canvas() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QIcon ToolGlyph(Glyph glyph) {
  QPixmap pixmap = Canvas();
  {
    // The inner block ends the painter before the pixmap is handed to QIcon.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    Paint(p, glyph);
  }
  return QIcon(pixmap);
}

QIcon ProgramIcon() {
  QPixmap pixmap = Canvas();
  {
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The check goes first so that the quill lies over it.
    DrawCheckForm(p, QRectF(1, 12, 28, 16));
    DrawQuill(p, QPointF(12, 24), 26);
  }
  return QIcon(pixmap);
}

}  // namespace payquill
