// TGradientForm: a main window that draws its own title bar, a colour gradient from
// GradientStartColor at the left to GradientStopColor at the right, with the window icon, the
// caption text in CaptionTextColor and minimise, maximise/restore and close buttons.
//
// The window is frameless: the form reserves a sizing border and the caption strip through its
// contents margins and paints both itself. Moving (dragging the caption) and resizing (dragging
// the border) are handed to the window system with QWindow::startSystemMove() and
// startSystemResize(), so edge snapping, workspace rules and pointer grabs behave as for every
// other window; where the window system cannot do it, the form moves or sizes itself.
// Double-clicking the caption maximises or restores, double-clicking the icon closes; a click
// on the icon, a right-click on the caption or Alt+Space opens the window menu.
//
// Subclassing contract (the main window derives from this class):
//  - Construct as a QMainWindow: TGradientForm(parent). Set the look afterwards, e.g.
//      SetCaptionTextColor(Qt::white); SetGradientStartColor(Qt::black);
//      SetGradientStopColor(QColor(0, 0, 255)); SetPaintGradient(gfpAlways);
//  - Menu bar: use QMainWindow::menuBar() (or setMenuBar()) exactly as with any QMainWindow.
//    It appears directly under the caption. setCentralWidget(), addToolBar(), addDockWidget()
//    and setStatusBar() work unchanged.
//  - Title: SetCaption(text) and setWindowTitle(text) are the same thing; either one repaints
//    the caption, Caption() and windowTitle() read it back. "[*]" works as in Qt.
//  - The close button calls QWidget::close(), so closeEvent() (e.g. a close query that
//    ignores the event) decides as for any other way of closing.
//  - Leave contentsMargins() to this class: they hold the border and the caption.
//  - Window flags: keep Qt::FramelessWindowHint. Clear Qt::WindowMinimizeButtonHint or
//    Qt::WindowMaximizeButtonHint with setWindowFlag(hint, false) to grey out a button, and
//    Qt::WindowSystemMenuHint to drop the icon, the buttons and the window menu.
//  - resize(), setGeometry() and geometry() are the whole window, caption and border included.
//  - Alt+Space belongs to the window menu.
//  - Overrides of event(), changeEvent(), resizeEvent(), showEvent() and paintEvent() must
//    call this class's version.
#ifndef PAYQUILL_APP_GRADIENT_FORM_H_
#define PAYQUILL_APP_GRADIENT_FORM_H_

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "app/gradient_table.h"

class QAction;
class QMenu;
class QPainter;

namespace payquill {

class TCaptionBar;
class TFrameGrip;

class TGradientForm : public QMainWindow {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int GradientColors READ GradientColors WRITE SetGradientColors)
  Q_PROPERTY(QColor CaptionTextColor READ CaptionTextColor WRITE SetCaptionTextColor)
  Q_PROPERTY(QColor GradientStartColor READ GradientStartColor WRITE SetGradientStartColor)
  Q_PROPERTY(QColor GradientStopColor READ GradientStopColor WRITE SetGradientStopColor)
  Q_PROPERTY(TGFPaintWhen PaintGradient READ PaintGradient WRITE SetPaintGradient)

 public:
  // When the gradient is painted; otherwise the caption is a solid fill in the system's
  // active or inactive caption colour.
  enum TGFPaintWhen {
    gfpAlways,  // active and inactive (the inactive one runs to the inactive-caption colour)
    gfpActive,  // only while the window is active
    gfpNever,
  };
  Q_ENUM(TGFPaintWhen)

  enum class CaptionButton { kNone, kMinimize, kMaximize, kClose, kHelp };

  // Called after the background, icon and buttons are painted and before the text, with a
  // painter on the caption (caption font selected) and the rectangle left for the text, which
  // the handler may change.
  using TCaptionPaintEvent =
      std::function<void(TGradientForm& sender, QPainter& canvas, QRect& textRect)>;

  // Where things are in the caption, in the caption bar's coordinates. Absent parts are empty.
  struct CaptionLayout {
    QRect caption;
    QRect icon;
    QRect minimizeButton;
    QRect maximizeButton;  // shows "restore" while maximised
    QRect closeButton;
    QRect helpButton;
    QRect text;  // the text is drawn 2 pixels in from its left edge
  };

  explicit TGradientForm(QWidget* parent = nullptr);
  ~TGradientForm() override;

  QString Caption() const;
  void SetCaption(const QString& caption);

  int GradientColors() const { return gradientColors_; }
  // Accepts kMinGradientColors..kMaxGradientColors; other values leave the count unchanged.
  void SetGradientColors(int colors);

  QColor CaptionTextColor() const { return captionTextColor_; }
  void SetCaptionTextColor(const QColor& color);

  QColor GradientStartColor() const { return gradientStartColor_; }
  void SetGradientStartColor(const QColor& color);

  // Follows the system's active-caption colour until set to a different colour.
  QColor GradientStopColor() const { return gradientStopColor_; }
  void SetGradientStopColor(const QColor& color);
  bool StopColorFollowsSystem() const { return stopFollowsSystem_; }

  TGFPaintWhen PaintGradient() const { return paintGradient_; }
  void SetPaintGradient(TGFPaintWhen when);

  const TCaptionPaintEvent& OnCaptionPaint() const { return onCaptionPaint_; }
  void SetOnCaptionPaint(TCaptionPaintEvent handler);

  // Refills both colour tables: the inactive one from black to the system's inactive-caption
  // colour, the active one from GradientStartColor to GradientStopColor, GradientColors
  // entries each.
  virtual void BuildGradientTables();
  const std::vector<GradientColor>& GradientTable(bool active) const {
    return active ? activeTable_ : inactiveTable_;
  }

  // The system colours the caption uses: the palette's Active Highlight stands for the active
  // caption, its Inactive Dark for the inactive caption.
  QColor SystemActiveCaptionColor() const;
  QColor SystemInactiveCaptionColor() const;

  // Whether the caption is drawn as active: the window is the active window.
  bool CaptionActive() const;

  QWidget* CaptionBar() const;
  QFont CaptionFont() const { return captionFont_; }
  int CaptionHeight() const;
  // Width of the border around the window; 0 while maximised or full screen.
  int FrameWidth() const;
  CaptionLayout ComputeCaptionLayout() const;
  // The caption text as painted: Caption() with "[*]" resolved, elided to the text rectangle.
  QString CaptionTextShown() const;

  // Pops up the window menu (Restore, Minimize, Maximize, Close) at `globalPos`. It also opens
  // with a click on the caption icon, a right-click on the caption and Alt+Space.
  void ShowSystemMenu(const QPoint& globalPos);
  QMenu* SystemMenu() const { return systemMenu_; }

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TCaptionBar;

  enum class BorderStyle { kSingle, kSizeable, kDialog, kToolWindow, kSizeableToolWindow };

  BorderStyle Border() const;
  bool IsToolWindow() const;
  QString ResolvedCaption() const;
  QRect TextRectForDrawing(const CaptionLayout& layout) const;

  // Paints the caption into `painter`, which covers the caption bar. `pressed` is drawn sunk.
  void PaintCaption(QPainter& painter, CaptionButton pressed);
  void PaintBackground(QPainter& painter, const QRect& rect, bool active) const;
  bool ButtonEnabled(CaptionButton button) const;
  // What a click on `button` does: minimise, maximise/restore, close (through close()).
  void TriggerButton(CaptionButton button);
  void ToggleMaximized();

  void MakeSystemMenu();
  void MakeCaptionFont();
  void UpdateFrame();
  void RepaintCaption();

  int gradientColors_ = kDefaultGradientColors;
  QColor captionTextColor_{255, 255, 255};
  QColor gradientStartColor_{0, 0, 0};
  QColor gradientStopColor_;
  bool stopFollowsSystem_ = true;
  TGFPaintWhen paintGradient_ = gfpAlways;
  TCaptionPaintEvent onCaptionPaint_;

  std::vector<GradientColor> inactiveTable_;
  std::vector<GradientColor> activeTable_;
  QFont captionFont_;

  // Children, owned by Qt's parent-child tree.
  TCaptionBar* captionBar_ = nullptr;
  std::vector<TFrameGrip*> grips_;
  QMenu* systemMenu_ = nullptr;
  QAction* restoreAction_ = nullptr;
  QAction* minimizeAction_ = nullptr;
  QAction* maximizeAction_ = nullptr;
  QAction* closeAction_ = nullptr;
};

}  // namespace payquill

#endif  // PAYQUILL_APP_GRADIENT_FORM_H_
