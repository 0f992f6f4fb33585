// TCaptionBar: the strip at the top of a TGradientForm that shows its caption. It paints
// through the form and turns mouse input into caption behaviour: buttons that act when released
// over themselves, dragging to move the window, double-click to maximise or restore, a click on
// the icon or a right-click for the window menu, double-click on the icon to close, and tool
// tips naming the buttons.
#ifndef PAYQUILL_APP_CAPTION_BAR_H_
#define PAYQUILL_APP_CAPTION_BAR_H_

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "app/gradient_form.h"

namespace payquill {

class TCaptionBar : public QWidget {
  Q_OBJECT

 public:
  explicit TCaptionBar(TGradientForm& form);

  // The button under `pos` (caption bar coordinates), kNone when none is.
  TGradientForm::CaptionButton ButtonAt(const QPoint& pos) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class Drag { kNone, kPending, kManual };

  void SetSunk(TGradientForm::CaptionButton button);

  TGradientForm& form_;
  TGradientForm::CaptionButton pressed_ = TGradientForm::CaptionButton::kNone;
  TGradientForm::CaptionButton sunk_ = TGradientForm::CaptionButton::kNone;
  Drag drag_ = Drag::kNone;
  QPoint pressGlobal_;   // where the left button went down, screen coordinates
  QPoint windowOffset_;  // press point minus the window's position, for moving by hand
  // A click on the icon opens the window menu once the double-click time has passed without a
  // second click, so that a double-click on the icon can close the window instead.
  QTimer iconMenuTimer_;
};

}  // namespace payquill

#endif  // PAYQUILL_APP_CAPTION_BAR_H_
