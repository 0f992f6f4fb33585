/*
 * Turns mouse events on a painted caption into actions on the form, which supplies the layout,
 * does the painting and carries out the commands. A left press selects one of three paths: a
 * button is armed, the icon starts the menu timer, or a drag becomes pending. Moves and the
 * release then carry on from the state that press left behind. Hit tests ask the form for its
 * layout afresh each time, so no rectangles are cached here.
 */
#include "app/caption_bar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

namespace payquill {

using CaptionButton = TGradientForm::CaptionButton;

TCaptionBar::TCaptionBar(TGradientForm& form) : QWidget(&form), form_(form) {
  setObjectName(QStringLiteral("CaptionBar"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // the caption covers every pixel
  // Without single shot the menu would come up again after every interval.
  iconMenuTimer_.setSingleShot(true);
  connect(&iconMenuTimer_, &QTimer::timeout, this, [this] {
    // The icon's place is read when the timer fires, not when it starts, and the menu opens at the
    // bar's lower edge.
    const QRect icon = form_.ComputeCaptionLayout().icon;
    form_.ShowSystemMenu(mapToGlobal(QPoint(icon.left(), height())));
  });
}

// Disabled buttons are reported too, so callers that act on the result check ButtonEnabled
// themselves.
CaptionButton TCaptionBar::ButtonAt(const QPoint& pos) const {
  const TGradientForm::CaptionLayout layout = form_.ComputeCaptionLayout();
  if (layout.closeButton.contains(pos)) return CaptionButton::kClose;
  if (layout.maximizeButton.contains(pos)) return CaptionButton::kMaximize;
  if (layout.minimizeButton.contains(pos)) return CaptionButton::kMinimize;
  if (layout.helpButton.contains(pos)) return CaptionButton::kHelp;
  return CaptionButton::kNone;
}

void TCaptionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  form_.PaintCaption(painter, sunk_);
}

void TCaptionBar::SetSunk(CaptionButton button) {
  // Mouse moves call this repeatedly; only a real change costs a repaint.
  if (sunk_ == button) return;
  sunk_ = button;
  update();
}

void TCaptionBar::mousePressEvent(QMouseEvent* event) {
  drag_ = Drag::kNone;
  pressed_ = CaptionButton::kNone;
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  const CaptionButton button = ButtonAt(pos);
  if (button != CaptionButton::kNone) {
    // A disabled button still swallows the press, so pressing it neither arms it nor starts a
    // drag.
    if (form_.ButtonEnabled(button)) {
      pressed_ = button;
      SetSunk(button);
    }
    return;
  }
  if (form_.ComputeCaptionLayout().icon.contains(pos)) {
    iconMenuTimer_.start(QApplication::doubleClickInterval());
    return;
  }
  drag_ = Drag::kPending;
  pressGlobal_ = event->globalPosition().toPoint();
  // Keeps the grabbed point under the pointer: pressing at (500, 210) with the window at (400,
  // 200) gives (100, 10), and a pointer at (520, 240) later moves the window to (420, 230).
  windowOffset_ = pressGlobal_ - form_.pos();
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  if (pressed_ != CaptionButton::kNone) {
    // A pressed button shows sunk only while the pointer is over it, as a push button does.
    SetSunk(ButtonAt(event->position().toPoint()) == pressed_ ? pressed_ : CaptionButton::kNone);
    return;
  }
  // Ends a drag whose release never reached the bar; otherwise the window would follow a pointer
  // with no button held.
  if (!(event->buttons() & Qt::LeftButton)) {
    drag_ = Drag::kNone;
    return;
  }
  if (drag_ == Drag::kPending &&
      (global - pressGlobal_).manhattanLength() >= QApplication::startDragDistance()) {
    // Waiting for the drag distance keeps plain clicks and double-clicks with the window.
    QWindow* window = form_.windowHandle();
    // The window system is asked first. If it declines, or there is no native window, the bar
    // moves the form itself, except when maximised or full screen, where the drag is dropped until
    // the next press.
    if (window != nullptr && window->startSystemMove()) {
      drag_ = Drag::kNone;  // the window system owns the pointer until the button is released
      return;
    }
    drag_ = form_.isMaximized() || form_.isFullScreen() ? Drag::kNone : Drag::kManual;
  }
  if (drag_ == Drag::kManual) form_.move(global - windowOffset_);
}

void TCaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  drag_ = Drag::kNone;
  // The state is copied and cleared before the button acts, since the bar may not exist
  // afterwards. Releasing away from the pressed button cancels it.
  const CaptionButton pressed = pressed_;
  pressed_ = CaptionButton::kNone;
  SetSunk(CaptionButton::kNone);
  if (pressed != CaptionButton::kNone && ButtonAt(event->position().toPoint()) == pressed) {
    form_.TriggerButton(pressed);  // may close or even delete the form: nothing after this
  }
}

void TCaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (ButtonAt(pos) != CaptionButton::kNone) {
    // Arms the button again, so the release that follows triggers it a second time.
    mousePressEvent(event);  // the second click of a double-click on a button is a click
    return;
  }
  drag_ = Drag::kNone;
  if (form_.ComputeCaptionLayout().icon.contains(pos)) {
    // The first click started this timer; left running, it could still open the menu if the form
    // refuses to close.
    iconMenuTimer_.stop();
    form_.close();
    return;
  }
  // A form whose maximize button is disabled ignores the double-click.
  if (form_.ButtonEnabled(CaptionButton::kMaximize)) form_.ToggleMaximized();
}

void TCaptionBar::contextMenuEvent(QContextMenuEvent* event) {
  if (ButtonAt(event->pos()) != CaptionButton::kNone) return;
  form_.ShowSystemMenu(event->globalPos());
}

bool TCaptionBar::event(QEvent* event) {
  // The buttons are painted areas rather than widgets, so the tip is chosen here from the
  // pointer's position.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    switch (ButtonAt(help->pos())) {
      case CaptionButton::kMinimize:
        tip = tr("Minimize");
        break;
      case CaptionButton::kMaximize:
        tip = form_.isMaximized() ? tr("Restore") : tr("Maximize");
        break;
      case CaptionButton::kClose:
        tip = tr("Close");
        break;
      case CaptionButton::kHelp:
        tip = tr("Help");
        break;
      case CaptionButton::kNone:
        break;
    }
    if (tip.isEmpty()) {
      // Takes down a tip left from a button the pointer has moved off.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace payquill
