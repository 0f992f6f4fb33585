/*
 * Turns mouse events on a thin strip of window border into a resize. A press finds the edges with
 * EdgesAt and offers the drag to the window system first. If that is declined, manualEdges_,
 * pressGlobal_ and startGeometry_ hold what mouseMoveEvent sizes from until the release. While
 * manualEdges_ is empty, a move just updates the cursor.
 */
#include "app/frame_grip.h"

#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

namespace payquill {

TFrameGrip::TFrameGrip(Qt::Edge side, QWidget& window)
    : QWidget(&window), window_(window), side_(side) {
  setMouseTracking(true);  // the cursor follows the pointer between edge and corner
  setCursor(CursorFor(side));
}

Qt::Edges TFrameGrip::EdgesAt(const QPoint& pos) const {
  Qt::Edges edges = side_;
  // Corners are measured from the window, since a grip need not start at the window's corner. In a
  // window 400 pixels wide, x 0..15 adds the left edge and 384..399 the right one.
  const QPoint inWindow = mapTo(&window_, pos);
  const bool horizontal = side_ == Qt::TopEdge || side_ == Qt::BottomEdge;
  if (horizontal) {
    if (inWindow.x() < kCornerReach) edges |= Qt::LeftEdge;
    if (inWindow.x() >= window_.width() - kCornerReach) edges |= Qt::RightEdge;
  } else {
    if (inWindow.y() < kCornerReach) edges |= Qt::TopEdge;
    if (inWindow.y() >= window_.height() - kCornerReach) edges |= Qt::BottomEdge;
  }
  return edges;
}

Qt::CursorShape TFrameGrip::CursorFor(Qt::Edges edges) {
  const bool left = edges & Qt::LeftEdge;
  const bool right = edges & Qt::RightEdge;
  const bool top = edges & Qt::TopEdge;
  const bool bottom = edges & Qt::BottomEdge;
  if ((top && left) || (bottom && right)) return Qt::SizeFDiagCursor;
  if ((top && right) || (bottom && left)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  return Qt::SizeVerCursor;
}

void TFrameGrip::mousePressEvent(QMouseEvent* event) {
  // Cleared first, so that a drag whose release did not arrive cannot carry on into this press.
  manualEdges_ = {};
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  QWindow* window = window_.windowHandle();
  if (window != nullptr && window->startSystemResize(edges)) return;
  manualEdges_ = edges;
  pressGlobal_ = event->globalPosition().toPoint();
  startGeometry_ = window_.geometry();
}

void TFrameGrip::mouseMoveEvent(QMouseEvent* event) {
  if (manualEdges_ == Qt::Edges{} || !(event->buttons() & Qt::LeftButton)) {
    setCursor(CursorFor(EdgesAt(event->position().toPoint())));
    return;
  }
  // Measured from the press, not from the last move, so clamping does not add up and the edge
  // meets the pointer again once it is back in range.
  const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
  const QSize minimum = window_.minimumSize();
  const QSize maximum = window_.maximumSize();
  QRect r = startGeometry_;
  // Each moved edge is clamped so that the size stays inside [minimum, maximum] while the
  // opposite edge keeps its place.
  if (manualEdges_ & Qt::LeftEdge) {
    // QRect::right() is left + width - 1, hence the + 1. With left 100, width 300 and widths
    // limited to 200..500, right() + 1 is 400 and the new left stays within -100..200.
    const int left = std::clamp(r.left() + delta.x(), r.right() + 1 - maximum.width(),
                                r.right() + 1 - minimum.width());
    r.setLeft(left);
  }
  if (manualEdges_ & Qt::RightEdge) {
    r.setWidth(std::clamp(r.width() + delta.x(), minimum.width(), maximum.width()));
  }
  if (manualEdges_ & Qt::TopEdge) {
    const int top = std::clamp(r.top() + delta.y(), r.bottom() + 1 - maximum.height(),
                               r.bottom() + 1 - minimum.height());
    r.setTop(top);
  }
  if (manualEdges_ & Qt::BottomEdge) {
    r.setHeight(std::clamp(r.height() + delta.y(), minimum.height(), maximum.height()));
  }
  window_.setGeometry(r);
}

void TFrameGrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) manualEdges_ = {};
  QWidget::mouseReleaseEvent(event);
}

}  // namespace payquill
