/*
 * Gives a frameless main window its own caption, border and system menu. Setters and system events
 * change the stored colours, font or window state, rebuild what depends on them, then repaint the
 * caption or call UpdateFrame to place the bar and grips again. ComputeCaptionLayout is the shared
 * source of caption geometry: painting, text shortening and ButtonEnabled all work from it.
 * ButtonEnabled in turn guards clicks and system menu entries, so what is drawn and what can be
 * used agree.
 */
#include "app/gradient_form.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QWhatsThis>
#include <algorithm>
#include <utility>

#include "app/caption_bar.h"
#include "app/caption_button.h"
#include "app/frame_grip.h"

namespace payquill {

namespace {

// Border widths, in pixels, around a window that can be sized and one that cannot.
constexpr int kSizingFrame = 4;
// UpdateFrame recognises a sizable window by its frame being kSizingFrame wide, so these two
// widths must stay different.
constexpr int kDialogFrame = 3;
// Gap between the close button and the buttons left of it.
constexpr int kCloseButtonGap = 2;

// QColor reports its channels as 0..255, so the casts lose nothing.
GradientColor ToGradientColor(const QColor& color) {
  return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
          static_cast<std::uint8_t>(color.blue())};
}

QColor ToQColor(const GradientColor& color) { return QColor(color.red, color.green, color.blue); }

// Colours are compared and kept as plain 8-bit RGB, whatever colour model the caller used.
QColor PlainRgb(const QColor& color) { return QColor(color.red(), color.green(), color.blue()); }

}  // namespace

// The order matters: the caption height needs the font, and UpdateFrame needs the font, the bar
// and the grips, so it comes last. The grips are children of this window, which deletes them.
TGradientForm::TGradientForm(QWidget* parent) : QMainWindow(parent) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  gradientStopColor_ = SystemActiveCaptionColor();
  stopFollowsSystem_ = true;
  BuildGradientTables();
  MakeCaptionFont();

  captionBar_ = new TCaptionBar(*this);
  for (Qt::Edge side : {Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge}) {
    grips_.push_back(new TFrameGrip(side, *this));
  }
  MakeSystemMenu();
  UpdateFrame();
}

TGradientForm::~TGradientForm() = default;

QString TGradientForm::Caption() const { return windowTitle(); }

void TGradientForm::SetCaption(const QString& caption) {
  setWindowTitle(caption);  // the title change repaints the caption
}

void TGradientForm::SetGradientColors(int colors) {
  // A count out of range is ignored and the old one kept; an unchanged count saves rebuilding both
  // tables.
  if (colors < kMinGradientColors || colors > kMaxGradientColors || colors == gradientColors_) {
    return;
  }
  gradientColors_ = colors;
  BuildGradientTables();
  RepaintCaption();
}

void TGradientForm::SetCaptionTextColor(const QColor& color) {
  const QColor rgb = PlainRgb(color);
  if (rgb == captionTextColor_) return;
  captionTextColor_ = rgb;
  RepaintCaption();
}

void TGradientForm::SetGradientStartColor(const QColor& color) {
  gradientStartColor_ = PlainRgb(color);
  BuildGradientTables();
  RepaintCaption();
}

void TGradientForm::SetGradientStopColor(const QColor& color) {
  gradientStopColor_ = PlainRgb(color);
  // Following is worked out anew on each call: a colour equal to the present system colour
  // switches it back on, and a different one keeps the stop colour fixed through later palette
  // changes.
  stopFollowsSystem_ = gradientStopColor_ == SystemActiveCaptionColor();
  BuildGradientTables();
  RepaintCaption();
}

void TGradientForm::SetPaintGradient(TGFPaintWhen when) {
  if (when == paintGradient_) return;
  paintGradient_ = when;
  RepaintCaption();
}

void TGradientForm::SetOnCaptionPaint(TCaptionPaintEvent handler) {
  onCaptionPaint_ = std::move(handler);
  RepaintCaption();
}

// Must run after any change of colours or colour count, because painting reads just the tables.
// The start and stop colours shape the active table alone; the inactive one ends in the system's
// inactive colour.
void TGradientForm::BuildGradientTables() {
  inactiveTable_ = BuildGradientTable(
      GradientColor{}, ToGradientColor(SystemInactiveCaptionColor()), gradientColors_);
  activeTable_ = BuildGradientTable(ToGradientColor(gradientStartColor_),
                                    ToGradientColor(gradientStopColor_), gradientColors_);
}

QColor TGradientForm::SystemActiveCaptionColor() const {
  return PlainRgb(palette().color(QPalette::Active, QPalette::Highlight));
}

QColor TGradientForm::SystemInactiveCaptionColor() const {
  return PlainRgb(palette().color(QPalette::Inactive, QPalette::Dark));
}

bool TGradientForm::CaptionActive() const { return isActiveWindow(); }

QWidget* TGradientForm::CaptionBar() const { return captionBar_; }

// The style is derived on each call from the window type and size limits, not stored. Equal
// minimum and maximum sizes mean a fixed window; a window fixed in one direction still counts as
// sizable. A dialog is kDialog whatever its limits.
TGradientForm::BorderStyle TGradientForm::Border() const {
  const bool sizeable = minimumSize() != maximumSize();
  if (windowType() == Qt::Tool) {
    return sizeable ? BorderStyle::kSizeableToolWindow : BorderStyle::kToolWindow;
  }
  if (windowType() == Qt::Dialog) return BorderStyle::kDialog;
  return sizeable ? BorderStyle::kSizeable : BorderStyle::kSingle;
}

bool TGradientForm::IsToolWindow() const {
  const BorderStyle border = Border();
  return border == BorderStyle::kToolWindow || border == BorderStyle::kSizeableToolWindow;
}

int TGradientForm::FrameWidth() const {
  // A maximized or full screen window has no border, so the caption and content reach the screen
  // edges.
  if (isMaximized() || isFullScreen()) return 0;
  const BorderStyle border = Border();
  const bool sizing =
      border == BorderStyle::kSizeable || border == BorderStyle::kSizeableToolWindow;
  return sizing ? kSizingFrame : kDialogFrame;
}

// With a text height of 17 and small icons of 16, this is max(21, 18) = 21. Tool windows show no
// icon in the caption, so the text alone decides.
int TGradientForm::CaptionHeight() const {
  const int textHeight = QFontMetrics(captionFont_).height() + 4;
  if (IsToolWindow()) return textHeight;
  const int smallIcon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  return std::max(textHeight, smallIcon + 2);
}

// Starts from the system font each time, so repeated calls do not shrink a tool window's caption
// further and further.
void TGradientForm::MakeCaptionFont() {
  // The desktop's window-title font, bold like a classic caption; tool windows get the
  // smaller caption of their kind.
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  if (IsToolWindow()) {
    // pointSizeF() is -1 for a font sized in pixels, which is then scaled in whole pixels: 12
    // gives 10, while 9 would give 7 and is held at 8.
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF() * 0.85);
    } else {
      font.setPixelSize(std::max(8, font.pixelSize() * 85 / 100));
    }
  }
  // Every attribute counts as set, so that a painter on a widget with another font does not
  // fill in the widget's size or family.
  font.setResolveMask(QFont::AllPropertiesResolved);
  captionFont_ = font;
}

// Example for a sizable window with a system menu, bar width 300, height 21 and small icons of 16:
// the icon covers x 1..16, close x 283..297, maximize 266..280, minimize 251..265, and the text
// runs from 18 to 247. A rectangle left empty means that the part is absent.
TGradientForm::CaptionLayout TGradientForm::ComputeCaptionLayout() const {
  CaptionLayout layout;
  const int height = CaptionHeight();
  layout.caption = QRect(0, 0, captionBar_ != nullptr ? captionBar_->width() : width(), height);
  QRect text = layout.caption;
  text.setLeft(text.left() + 1);

  const BorderStyle border = Border();
  const bool systemMenu = windowFlags() & Qt::WindowSystemMenuHint;
  const int smallIcon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  if (systemMenu && (border == BorderStyle::kSingle || border == BorderStyle::kSizeable)) {
    const int iconSize = std::min(smallIcon, height - 2);
    layout.icon = QRect(text.left(), text.top() + (height - iconSize) / 2, iconSize, iconSize);
    text.setLeft(text.left() + iconSize + 1);
  }

  // Buttons, right to left, inside the caption shrunk by 2 pixels.
  const QRect inner = layout.caption.adjusted(2, 2, -2, -2);
  // Either branch gives the width the same parity as the height, so that it also matches the
  // button height, which is the caption height less 4. Icon 16 and height 21 give 15 by 17.
  const int buttonWidth = (smallIcon % 2) == (height % 2) ? smallIcon - 2 : smallIcon - 1;
  int right = inner.right() + 1;  // one past the next button's right edge
  auto place = [&](int gap) {
    right -= gap;
    const QRect r(right - buttonWidth, inner.top(), buttonWidth, inner.height());
    right -= buttonWidth;
    return r;
  };
  // A tool window gets its close button even without the system menu flag; other windows need the
  // flag for any button.
  if (IsToolWindow()) {
    layout.closeButton = place(0);
  } else if (systemMenu) {
    layout.closeButton = place(0);
    if (border == BorderStyle::kDialog) {
      if (windowFlags() & Qt::WindowContextHelpButtonHint) {
        layout.helpButton = place(kCloseButtonGap);
      }
    } else {
      // Both places are kept even when a window flag rules one of the buttons out; ButtonEnabled
      // then reports it as disabled.
      layout.maximizeButton = place(kCloseButtonGap);
      layout.minimizeButton = place(0);
    }
  }
  // True once at least one button was placed. Since right - 1 is the last pixel before the
  // leftmost button, taking 3 more leaves a three pixel gap.
  if (right <= inner.right()) text.setRight(right - 1 - 3);
  layout.text = text;
  return layout;
}

QString TGradientForm::ResolvedCaption() const {
  // "[*]" marks where the modified mark goes; "[*][*]" stands for a literal "[*]".
  const QString title = windowTitle();
  const QString mark = QStringLiteral("[*]");
  QString result;
  int i = 0;
  while (i < title.size()) {
    // The doubled mark must be tested first, or its first half would pass for a single one. In a
    // modified window "Pay[*] [*][*]" becomes "Pay* [*]". Near the end of the title mid returns a
    // shorter string, which simply does not match.
    if (title.mid(i, 6) == mark + mark) {
      result += mark;
      i += 6;
    } else if (title.mid(i, 3) == mark) {
      if (isWindowModified()) result += QLatin1Char('*');
      i += 3;
    } else {
      result += title.at(i);
      ++i;
    }
  }
  return result;
}

// CaptionTextShown and PaintCaption share this two pixel indent, so that both shorten the text to
// the same width for the same layout.
QRect TGradientForm::TextRectForDrawing(const CaptionLayout& layout) const {
  return layout.text.adjusted(2, 0, 0, 0);
}

// Works from the plain layout and does not run onCaptionPaint_, so room taken by that handler is
// not counted here.
QString TGradientForm::CaptionTextShown() const {
  const QRect r = TextRectForDrawing(ComputeCaptionLayout());
  return QFontMetrics(captionFont_)
      .elidedText(ResolvedCaption(), Qt::ElideRight, std::max(0, r.width()));
}

void TGradientForm::PaintBackground(QPainter& painter, const QRect& rect, bool active) const {
  // gfpNever gives a flat colour in both states, gfpActive just while the window is inactive.
  if (paintGradient_ == gfpNever || (paintGradient_ == gfpActive && !active)) {
    painter.fillRect(rect, active ? SystemActiveCaptionColor() : SystemInactiveCaptionColor());
    return;
  }
  // Band k of n covers [edge(k), edge(k + 1)): the left end shows entry 0, the right end
  // entry n - 1, the stop colour.
  const std::vector<GradientColor>& table = GradientTable(active);
  const int n = static_cast<int>(table.size());
  for (int k = 0; k < n; ++k) {
    const int left = GradientBandEdge(k, rect.width(), n);
    const int right = GradientBandEdge(k + 1, rect.width(), n);
    // With more colours than pixels, some bands have no width and are skipped.
    if (right > left) {
      painter.fillRect(QRect(rect.left() + left, rect.top(), right - left, rect.height()),
                       ToQColor(table[static_cast<std::size_t>(k)]));
    }
  }
}

// A button needs a place in the layout; minimize and maximize also need their window flag.
bool TGradientForm::ButtonEnabled(CaptionButton button) const {
  const CaptionLayout layout = ComputeCaptionLayout();
  switch (button) {
    case CaptionButton::kClose:
      return !layout.closeButton.isEmpty();
    case CaptionButton::kMaximize:
      return !layout.maximizeButton.isEmpty() && (windowFlags() & Qt::WindowMaximizeButtonHint);
    case CaptionButton::kMinimize:
      return !layout.minimizeButton.isEmpty() && (windowFlags() & Qt::WindowMinimizeButtonHint);
    case CaptionButton::kHelp:
      return !layout.helpButton.isEmpty();
    case CaptionButton::kNone:
      break;
  }
  return false;
}

// Paints from back to front: background, icon, buttons, the handler's own drawing, then the text.
void TGradientForm::PaintCaption(QPainter& painter, CaptionButton pressed) {
  const bool active = CaptionActive();
  CaptionLayout layout = ComputeCaptionLayout();
  PaintBackground(painter, layout.caption, active);

  if (!layout.icon.isEmpty()) {
    QIcon icon = windowIcon();  // the form's own icon, else the application's
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, this);
    icon.paint(&painter, layout.icon);
  }
  struct Button {
    QRect rect;
    CaptionButton button;
    CaptionGlyph glyph;
  };
  const Button buttons[] = {
      {layout.closeButton, CaptionButton::kClose, CaptionGlyph::kClose},
      {layout.maximizeButton, CaptionButton::kMaximize,
       isMaximized() ? CaptionGlyph::kRestore : CaptionGlyph::kMaximize},
      {layout.minimizeButton, CaptionButton::kMinimize, CaptionGlyph::kMinimize},
      {layout.helpButton, CaptionButton::kHelp, CaptionGlyph::kHelp}};
  for (const Button& b : buttons) {
    // An empty rectangle is a button this kind of window does not have.
    if (b.rect.isEmpty()) continue;
    PaintCaptionButton(painter, b.rect, b.glyph, palette(), captionFont_, ButtonEnabled(b.button),
                       b.button == pressed);
  }

  painter.setFont(captionFont_);
  QRect text = layout.text;
  if (onCaptionPaint_) {
    // save and restore keep the handler's pen, font or clip from leaking into the caption text.
    // Whatever it leaves in text is the room the title is then drawn in.
    painter.save();
    onCaptionPaint_(*this, painter, text);
    painter.restore();
    painter.setFont(captionFont_);
  }
  layout.text = text;
  const QRect r = TextRectForDrawing(layout);
  // In a very narrow window the icon and buttons can leave no room for text.
  if (r.width() <= 0) return;
  const QString shown =
      QFontMetrics(captionFont_).elidedText(ResolvedCaption(), Qt::ElideRight, r.width());
  painter.setPen(captionTextColor_);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setClipRect(r);
  painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter.setClipping(false);
}

void TGradientForm::TriggerButton(CaptionButton button) {
  // Checked here as well, so a click on a button that is drawn disabled does nothing.
  if (!ButtonEnabled(button)) return;
  switch (button) {
    case CaptionButton::kClose:
      close();
      break;
    case CaptionButton::kMaximize:
      ToggleMaximized();
      break;
    case CaptionButton::kMinimize:
      showMinimized();
      break;
    case CaptionButton::kHelp:
      QWhatsThis::enterWhatsThisMode();
      break;
    case CaptionButton::kNone:
      break;
  }
}

void TGradientForm::ToggleMaximized() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

// The shortcut's handler uses captionBar_ when it fires, not here. Alt+Space opens the menu at the
// bar's lower left corner.
void TGradientForm::MakeSystemMenu() {
  systemMenu_ = new QMenu(this);
  systemMenu_->setObjectName(QStringLiteral("SystemMenu"));
  restoreAction_ = systemMenu_->addAction(tr("&Restore"), this, [this] { showNormal(); });
  minimizeAction_ = systemMenu_->addAction(tr("Mi&nimize"), this, [this] { showMinimized(); });
  maximizeAction_ = systemMenu_->addAction(tr("Ma&ximize"), this, [this] { showMaximized(); });
  systemMenu_->addSeparator();
  // Alt+F4 is the window system's; the menu only names it.
  closeAction_ =
      systemMenu_->addAction(tr("&Close") + QStringLiteral("\tAlt+F4"), this, [this] { close(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(shortcut, &QShortcut::activated, this,
          [this] { ShowSystemMenu(captionBar_->mapToGlobal(QPoint(0, captionBar_->height()))); });
}

// The entries are enabled or disabled at each opening, from the window state of that moment.
// Without the system menu flag neither the shortcut nor another caller can open it.
void TGradientForm::ShowSystemMenu(const QPoint& globalPos) {
  if (!(windowFlags() & Qt::WindowSystemMenuHint)) return;
  const bool minimized = isMinimized();
  const bool maximized = isMaximized();
  restoreAction_->setEnabled(minimized || maximized);
  minimizeAction_->setEnabled(!minimized && ButtonEnabled(CaptionButton::kMinimize));
  maximizeAction_->setEnabled(!maximized && ButtonEnabled(CaptionButton::kMaximize));
  closeAction_->setEnabled(ButtonEnabled(CaptionButton::kClose));
  systemMenu_->popup(globalPos);
}

void TGradientForm::RepaintCaption() {
  // Events can reach the form while its constructor is still running, before the bar exists.
  if (captionBar_ != nullptr) captionBar_->update();
}

void TGradientForm::UpdateFrame() {
  if (captionBar_ == nullptr) return;
  const int frame = FrameWidth();
  const int caption = CaptionHeight();
  // The top margin holds the border and the caption: with a frame of 4 and a caption of 21 the
  // content starts at y 25.
  const QMargins margins(frame, frame + caption, frame, frame);
  if (contentsMargins() != margins) setContentsMargins(margins);
  captionBar_->setGeometry(frame, frame, width() - 2 * frame, caption);
  captionBar_->raise();

  // Grips stay hidden on fixed windows and dialogs, and on a maximized window, whose frame is 0.
  const bool sizing = frame == kSizingFrame && !isMaximized() && !isFullScreen();
  for (TFrameGrip* grip : grips_) {
    switch (grip->Side()) {
      case Qt::TopEdge:
        grip->setGeometry(0, 0, width(), frame);
        break;
      case Qt::BottomEdge:
        grip->setGeometry(0, height() - frame, width(), frame);
        break;
      case Qt::LeftEdge:
        // The side grips leave out the corners, which belong to the top and bottom grips. This is
        // why a grip looks for corners in window coordinates.
        grip->setGeometry(0, frame, frame, height() - 2 * frame);
        break;
      case Qt::RightEdge:
        grip->setGeometry(width() - frame, frame, frame, height() - 2 * frame);
        break;
    }
    grip->setVisible(sizing);
    // Raised after the caption bar, so the grips stay on top and receive the mouse at the border.
    grip->raise();
  }
  update();
}

bool TGradientForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::PaletteChange:
      // The system colours may have changed: a following stop colour takes the new one.
      if (stopFollowsSystem_) gradientStopColor_ = SystemActiveCaptionColor();
      // Needed even when the stop colour is fixed, since the inactive table takes its end colour
      // from the palette.
      BuildGradientTables();
      RepaintCaption();
      break;
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
      // The font comes first because UpdateFrame derives the caption height from it.
      MakeCaptionFont();
      UpdateFrame();
      break;
    case QEvent::WindowTitleChange:
    case QEvent::ModifiedChange:
    case QEvent::WindowIconChange:
    case QEvent::ActivationChange:
      // The title, the modified mark, the icon and the active state show in the caption alone, so
      // the geometry can stay.
      RepaintCaption();
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void TGradientForm::changeEvent(QEvent* event) {
  // Maximizing takes the frame to 0 and restoring brings it back, so margins, bar and grips must
  // follow.
  if (event->type() == QEvent::WindowStateChange) UpdateFrame();
  QMainWindow::changeEvent(event);
}

void TGradientForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  UpdateFrame();
}

void TGradientForm::showEvent(QShowEvent* event) {
  MakeCaptionFont();  // the window type is settled once the window is shown
  UpdateFrame();
  QMainWindow::showEvent(event);
}

void TGradientForm::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  const int frame = FrameWidth();
  if (frame == 0) return;
  // A raised frame: light outer top-left, dark outer bottom-right, a second bevel inside, the
  // rest in the button face.
  const QPalette& pal = palette();
  QPainter painter(this);
  const QRect outer = rect();
  painter.setPen(Qt::NoPen);
  // The clip is the window less its inner rectangle, a ring as wide as the frame, so filling the
  // whole rectangle leaves the content area untouched.
  const QRegion frameRegion =
      QRegion(outer) - QRegion(outer.adjusted(frame, frame, -frame, -frame));
  painter.setClipRegion(frameRegion);
  painter.fillRect(outer, pal.color(QPalette::Button));
  PaintBevel(painter, outer, pal.color(QPalette::Midlight), pal.color(QPalette::Shadow));
  PaintBevel(painter, outer.adjusted(1, 1, -1, -1), pal.color(QPalette::Light),
             pal.color(QPalette::Dark));
}

}  // namespace payquill
