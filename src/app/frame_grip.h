// TFrameGrip: one side of the sizing border of a frameless window. It shows the sizing cursor
// for the edge or corner under the pointer and hands a drag to the window system
// (QWindow::startSystemResize); where the window system cannot resize, it sizes the window
// itself, keeping the opposite edges in place and honouring the minimum and maximum size.
#ifndef PAYQUILL_APP_FRAME_GRIP_H_
#define PAYQUILL_APP_FRAME_GRIP_H_

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace payquill {

class TFrameGrip : public QWidget {
  Q_OBJECT

 public:
  // Within this many pixels of a corner, measured along the border, a grip sizes both edges.
  static constexpr int kCornerReach = 16;

  // `side` is exactly one of Qt::LeftEdge, TopEdge, RightEdge, BottomEdge.
  TFrameGrip(Qt::Edge side, QWidget& window);

  Qt::Edge Side() const { return side_; }
  // The edges a drag starting at `pos` (grip coordinates) sizes: the grip's side, plus the
  // neighbouring side near a corner.
  Qt::Edges EdgesAt(const QPoint& pos) const;
  static Qt::CursorShape CursorFor(Qt::Edges edges);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget& window_;
  Qt::Edge side_;
  Qt::Edges manualEdges_;  // non-empty while sizing by hand
  QPoint pressGlobal_;
  QRect startGeometry_;
};

}  // namespace payquill

#endif  // PAYQUILL_APP_FRAME_GRIP_H_
