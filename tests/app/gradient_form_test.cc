/*
 * Checks a main window that draws its own caption bar, from the gradient colour tables to layout,
 * painting, buttons, window menu, moving and sizing. Many tests build a form with fixed colours,
 * activate it and ask it for the caption layout, whose rectangles are in the caption bar's
 * coordinates. They then send mouse events to the centre of a rectangle, or grab the bar as an
 * image and look at pixels. The black to blue gradient holds no red, so white caption text can be
 * found by its red channel. The layout has to be asked for again after a change of window state or
 * flags, because the buttons move or vanish with it.
 */
#include "app/gradient_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <optional>

#include "app/frame_grip.h"

namespace payquill {
namespace {

using CaptionButton = TGradientForm::CaptionButton;

// Start and stop of the test gradient both have zero red, which the search for text pixels depends
// on.
const QColor kBlack(0, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);

// A window set up the way the main window sets itself up: white on black to blue, always.
class PayquillLikeForm : public TGradientForm {
 public:
  // An explicit stop colour cuts the tie to the palette, so the active gradient is the same on
  // every desktop theme. The size set here is the 536 by 432 that the geometry tests calculate
  // with.
  PayquillLikeForm() {
    SetCaptionTextColor(kWhite);
    SetGradientStartColor(kBlack);
    SetGradientStopColor(kBlue);
    SetPaintGradient(gfpAlways);
    resize(536, 432);
  }

  int closeQueries = 0;
  bool allowClose = true;

 protected:
  // Counts before deciding, so refused closes are counted too. Ignoring the event keeps the window
  // open, which lets a test go on using the form after a close was asked for.
  void closeEvent(QCloseEvent* event) override {
    ++closeQueries;
    if (allowClose) {
      event->accept();
    } else {
      event->ignore();
    }
  }
};

// Renders the widget afresh at each call. The common pixel format lets two grabs be compared as
// whole images and single pixels with opaque colours.
QImage Grab(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// A failed ASSERT returns from this helper only; it marks the test as failed, but the caller runs
// on.
void Activate(QWidget& window) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Shows `form` and makes another window the active one.
void ShowInactive(QWidget& form, QWidget& other) {
  // The form has to be on screen before the other window takes the activation. The caller owns
  // both and must keep `other` alive while it needs the form inactive.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  other.resize(100, 100);
  Activate(other);
  ASSERT_FALSE(form.isActiveWindow());
}

// Sends a mouse event with explicit window-system coordinates, as a real pointer would.
void SendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global,
               Qt::MouseButton button, Qt::MouseButtons buttons) {
  // QTest works out the global position from the widget, which itself moves during a drag; here
  // the caller fixes it. The event is handled before sendEvent returns, so it can live on the
  // stack.
  QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(GradientForm, StartsWithTheDefaultLook) {
  TGradientForm form;
  EXPECT_EQ(form.GradientColors(), 64);
  EXPECT_EQ(form.CaptionTextColor(), kWhite);
  EXPECT_EQ(form.GradientStartColor(), kBlack);
  // The default stop colour is not a constant: it is the system's active caption colour, and the
  // next check shows it is tied to it.
  EXPECT_EQ(form.GradientStopColor(), form.SystemActiveCaptionColor());
  EXPECT_TRUE(form.StopColorFollowsSystem());
  EXPECT_EQ(form.PaintGradient(), TGradientForm::gfpAlways);
  EXPECT_FALSE(form.OnCaptionPaint());
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.GradientTable(true).size(), 64u);
  EXPECT_EQ(form.GradientTable(false).size(), 64u);
}

TEST(GradientForm, PublishesItsPropertiesToTheMetaObjectSystem) {
  PayquillLikeForm form;
  EXPECT_EQ(form.property("GradientColors").toInt(), 64);
  EXPECT_EQ(form.property("GradientStopColor").value<QColor>(), kBlue);
  // setProperty returns true only for a declared property. An unknown name would merely create a
  // dynamic one and return false, so these checks also prove the declaration.
  EXPECT_TRUE(form.setProperty("GradientColors", 128));
  EXPECT_EQ(form.GradientColors(), 128);
  EXPECT_TRUE(form.setProperty("PaintGradient", QVariant::fromValue(TGradientForm::gfpNever)));
  EXPECT_EQ(form.PaintGradient(), TGradientForm::gfpNever);
  EXPECT_TRUE(form.setProperty("Caption", QStringLiteral("Payquill")));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Payquill"));
}

TEST(GradientForm, GradientColorsAcceptsOnly8To256) {
  struct Case {
    int set;
    int expected;
  };
  // Values outside 8 to 256 are ignored rather than clamped: 7 leaves the default 64, it does not
  // become 8. The last two rows are the accepted ends of the range.
  const Case cases[] = {{7, 64}, {300, 64}, {0, 64}, {-8, 64}, {257, 64}, {8, 8}, {256, 256}};
  for (const Case& c : cases) {
    // A new form for each row, so a refused value shows up as the default and not as the previous
    // row's count.
    TGradientForm form;
    form.SetGradientColors(c.set);
    EXPECT_EQ(form.GradientColors(), c.expected) << c.set;
    EXPECT_EQ(form.GradientTable(true).size(), static_cast<std::size_t>(c.expected)) << c.set;
    EXPECT_EQ(form.GradientTable(false).size(), static_cast<std::size_t>(c.expected)) << c.set;
  }
  // A refused value leaves an accepted one in place.
  TGradientForm form;
  form.SetGradientColors(100);
  form.SetGradientColors(7);
  EXPECT_EQ(form.GradientColors(), 100);
}

TEST(GradientForm, ActiveTableRunsFromBlackToBlue) {
  PayquillLikeForm form;
  const std::vector<GradientColor>& table = form.GradientTable(true);
  ASSERT_EQ(table.size(), 64u);
  EXPECT_EQ(table[0], (GradientColor{0, 0, 0}));
  EXPECT_EQ(table[63], (GradientColor{0, 0, 255}));
  // 64 entries make 63 steps, so blue grows by 255/63 = 4.048 an entry; 32 * 4.048 = 129.5, which
  // rounds to 130.
  EXPECT_EQ(table[32], (GradientColor{0, 0, 130}));
}

TEST(GradientForm, InactiveTableRunsFromBlackToTheInactiveCaptionColour) {
  PayquillLikeForm form;
  QPalette palette = form.palette();
  const QColor inactiveCaption(90, 120, 200);
  // The inactive caption colour is read from the palette's Inactive group in the Dark role, and
  // the active one, in the tests below, from Active Highlight.
  palette.setColor(QPalette::Inactive, QPalette::Dark, inactiveCaption);
  form.setPalette(palette);
  EXPECT_EQ(form.SystemInactiveCaptionColor(), inactiveCaption);
  const std::vector<GradientColor>& table = form.GradientTable(false);
  ASSERT_EQ(table.size(), 64u);
  EXPECT_EQ(table.front(), (GradientColor{0, 0, 0}));
  EXPECT_EQ(table.back(), (GradientColor{90, 120, 200}));
  // Green is 120/63*32 = 60.95, so 61, and blue is 200/63*32 = 101.59, so 102.
  EXPECT_EQ(table[32], (GradientColor{46, 61, 102}));  // round(90/63*32) = round(45.71) ...
  // The start and stop colours belong to the active table only.
  EXPECT_EQ(form.GradientTable(true).back(), (GradientColor{0, 0, 255}));
}

TEST(GradientForm, StopColourFollowsTheSystemUntilSetToAnotherColour) {
  TGradientForm form;
  QPalette palette = form.palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 30));
  // A palette change alone must refresh both the colour and the finished table; nothing else is
  // called in between.
  form.setPalette(palette);
  EXPECT_EQ(form.GradientStopColor(), QColor(10, 20, 30));
  EXPECT_EQ(form.GradientTable(true).back(), (GradientColor{10, 20, 30}));

  form.SetGradientStopColor(kBlue);
  EXPECT_FALSE(form.StopColorFollowsSystem());
  // The system colour moves on while the stop colour is fixed. It must be changed here already,
  // since the next setter call is compared with the system colour of that moment.
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(40, 50, 60));
  form.setPalette(palette);
  EXPECT_EQ(form.GradientStopColor(), kBlue);

  // Setting the system's own colour makes the stop colour follow again.
  form.SetGradientStopColor(QColor(40, 50, 60));
  // There is no separate call to follow again; equality with the current system colour decides.
  // That is why a fixed stop colour cannot be the same as the system's.
  EXPECT_TRUE(form.StopColorFollowsSystem());
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(70, 80, 90));
  form.setPalette(palette);
  EXPECT_EQ(form.GradientStopColor(), QColor(70, 80, 90));
}

TEST(GradientForm, CaptionAndWindowTitleAreOneText) {
  TGradientForm form;
  form.SetCaption(QStringLiteral("Payquill"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Payquill"));
  form.setWindowTitle(QStringLiteral("Checks"));
  EXPECT_EQ(form.Caption(), QStringLiteral("Checks"));
  // Wide enough for the title to fit, so the shown text differs from the title by the marker alone
  // and not by an ellipsis. The form need not be visible for this.
  form.resize(400, 300);
  EXPECT_EQ(form.CaptionTextShown(), QStringLiteral("Checks"));
  // Qt's placeholder for the modified marker: it vanishes while the window is unmodified and
  // becomes an asterisk otherwise. The caption has to resolve it itself because it draws its own
  // title.
  form.setWindowTitle(QStringLiteral("Checks[*]"));
  EXPECT_EQ(form.CaptionTextShown(), QStringLiteral("Checks"));
  form.setWindowModified(true);
  EXPECT_EQ(form.CaptionTextShown(), QStringLiteral("Checks*"));
}

// The background row just below the caption's top edge: neither icon nor buttons reach it.
struct PaintCase {
  TGradientForm::TGFPaintWhen mode;
  bool active;
  // Also used as the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores only.
  const char* name;
};

// gtest finds this by argument lookup in the type's namespace; without it a failing case would be
// printed as raw bytes.
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class CaptionPaintTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(CaptionPaintTest, PaintsTheExpectedBackground) {
  const PaintCase& c = GetParam();
  PayquillLikeForm form;
  QPalette palette = form.palette();
  // Differs from the gradient's stop colour of 255 blue, so a solid active caption cannot be
  // mistaken for the end of a gradient.
  const QColor activeCaption(0, 0, 128);
  const QColor inactiveCaption(128, 128, 128);
  palette.setColor(QPalette::Active, QPalette::Highlight, activeCaption);
  palette.setColor(QPalette::Inactive, QPalette::Dark, inactiveCaption);
  form.setPalette(palette);
  form.SetPaintGradient(c.mode);
  // Declared outside the branch so that it stays alive, and active, until the form has been
  // grabbed.
  QWidget other;
  if (c.active) {
    Activate(form);
  } else {
    ShowInactive(form, other);
  }
  // Stops a run with the wrong activation state, which would otherwise be compared with the wrong
  // colours.
  ASSERT_EQ(form.CaptionActive(), c.active);

  const QImage image = Grab(form.CaptionBar());
  ASSERT_EQ(image.width(), form.width() - 2 * form.FrameWidth());
  const int w = image.width();
  // The mode that paints a gradient for the active window only falls back to a solid caption when
  // inactive; the other two modes ignore the activation state.
  const bool gradient =
      c.mode == TGradientForm::gfpAlways || (c.mode == TGradientForm::gfpActive && c.active);
  if (gradient) {
    const std::vector<GradientColor>& table = form.GradientTable(c.active);
    // The explicit blue stop belongs to the active caption; an inactive gradient still starts at
    // black but ends in the palette's inactive colour.
    const QColor stop = c.active ? kBlue : inactiveCaption;
    EXPECT_EQ(Pixel(image, 0, 0), kBlack);
    EXPECT_EQ(Pixel(image, w - 1, 0), stop);
    EXPECT_EQ(Pixel(image, 0, image.height() / 2), kBlack);  // left of the icon
    EXPECT_EQ(Pixel(image, w - 1, image.height() - 1), stop);
    // Every pixel of the top row shows the colour of its band.
    for (int k = 0; k < 64; ++k) {
      // The bar is 536 - 2 * 4 = 528 pixels wide, so a band averages 8.25 pixels and the widths
      // cannot all be equal. The edges come from the shared function for that reason. Each band
      // runs up to, but not including, the next one's left edge.
      const int left = GradientBandEdge(k, w, 64);
      const int right = GradientBandEdge(k + 1, w, 64);
      const GradientColor e = table[static_cast<std::size_t>(k)];
      for (int x = left; x < right; ++x) {
        ASSERT_EQ(Pixel(image, x, 0), QColor(e.red, e.green, e.blue)) << "x " << x;
      }
    }
  } else {
    // A solid caption takes its colour from the palette and ignores the form's start and stop
    // colours.
    const QColor solid = c.active ? activeCaption : inactiveCaption;
    EXPECT_EQ(Pixel(image, 0, 0), solid);
    EXPECT_EQ(Pixel(image, w / 2, 0), solid);
    EXPECT_EQ(Pixel(image, w - 1, 0), solid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CaptionPaintTest,
    ::testing::Values(PaintCase{TGradientForm::gfpAlways, true, "AlwaysActive"},
                      PaintCase{TGradientForm::gfpAlways, false, "AlwaysInactive"},
                      PaintCase{TGradientForm::gfpActive, true, "ActiveActive"},
                      PaintCase{TGradientForm::gfpActive, false, "ActiveInactive"},
                      PaintCase{TGradientForm::gfpNever, true, "NeverActive"},
                      PaintCase{TGradientForm::gfpNever, false, "NeverInactive"}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return info.param.name; });

// Columns of `image` inside `area` that hold caption text: white text on a gradient with no
// red in it shows as strongly red pixels.
std::vector<std::pair<int, int>> TextColumnRuns(const QImage& image, const QRect& area,
                                                int* top = nullptr, int* bottom = nullptr) {
  std::vector<std::pair<int, int>> runs;  // [first, last] columns
  int runStart = -1;
  // Goes one column past the area. That column is never sampled and counts as empty, which closes
  // a run that touches the right edge: with text in columns 11 and 12 of an area ending at 12, the
  // step at 13 stores {11, 12}.
  for (int x = area.left(); x <= area.right() + 1; ++x) {
    bool text = false;
    if (x <= area.right()) {
      for (int y = area.top(); y <= area.bottom(); ++y) {
        if (QColor(image.pixel(x, y)).red() > 128) {
          text = true;
          // A negative value means nothing found yet, so callers pass both variables in as -1. If
          // no text is found they stay that way.
          if (top != nullptr && (*top < 0 || y < *top)) *top = y;
          if (bottom != nullptr && y > *bottom) *bottom = y;
        }
      }
    }
    if (text && runStart < 0) runStart = x;
    if (!text && runStart >= 0) {
      runs.emplace_back(runStart, x - 1);
      runStart = -1;
    }
  }
  return runs;
}

TEST(GradientForm, LongCaptionEndsInAnEllipsisBeforeTheButtons) {
  PayquillLikeForm form;
  form.resize(300, 200);
  // 89 characters, far more than a window 300 pixels wide can show.
  form.SetCaption(QStringLiteral("Payquill ") + QString(80, QLatin1Char('M')));
  Activate(form);
  const TGradientForm::CaptionLayout layout = form.ComputeCaptionLayout();
  const QString shown = form.CaptionTextShown();
  EXPECT_LT(shown.size(), form.Caption().size());
  // Both forms are accepted: the single ellipsis character or three full stops.
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("...")))
      << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Payquill M")));

  const QImage image = Grab(form.CaptionBar());
  // No text pixel lies right of the text rectangle (the buttons are grey: red 239 or so, so
  // look only between the icon and the buttons).
  const QRect textArea(layout.text.left(), 0, layout.minimizeButton.left() - layout.text.left(),
                       image.height());
  int top = -1;
  int bottom = -1;
  const std::vector<std::pair<int, int>> runs = TextColumnRuns(image, textArea, &top, &bottom);
  // Three dots and at least one run of letters. This also protects the loop below, where size() -
  // 3 would wrap round on a shorter list.
  ASSERT_GE(runs.size(), 4u);
  // The searched area reaches up to the minimize button, so text that spilled into the gap before
  // it would be caught here.
  EXPECT_LE(runs.back().second, layout.text.right());
  // The last three runs are the dots of the ellipsis: narrow, and only near the baseline,
  // where the capital M before them reaches from the baseline to the cap height.
  const int textHeight = bottom - top + 1;
  for (std::size_t i = runs.size() - 3; i < runs.size(); ++i) {
    EXPECT_LE(runs[i].second - runs[i].first + 1, 4) << "run " << i;
    int dotTop = -1;
    int dotBottom = -1;
    // Scans the columns of this one run again, with fresh variables, to get the height of the dot
    // alone.
    TextColumnRuns(image,
                   QRect(runs[i].first, 0, runs[i].second - runs[i].first + 1, image.height()),
                   &dotTop, &dotBottom);
    // A dot must start in the lower half of the text's height; a narrow piece of a letter would
    // reach higher.
    EXPECT_GT(dotTop, top + textHeight / 2) << "run " << i;
    EXPECT_LE(dotBottom - dotTop + 1, 4) << "run " << i;
  }
}

TEST(GradientForm, ShortCaptionIsDrawnWhole) {
  PayquillLikeForm form;
  form.SetCaption(QStringLiteral("Payquill"));
  Activate(form);
  EXPECT_EQ(form.CaptionTextShown(), QStringLiteral("Payquill"));
  const TGradientForm::CaptionLayout layout = form.ComputeCaptionLayout();
  const QImage image = Grab(form.CaptionBar());
  const std::vector<std::pair<int, int>> runs =
      TextColumnRuns(image, QRect(layout.text.left(), 0, layout.text.width(), image.height()));
  ASSERT_FALSE(runs.empty());
  // The drawn text starts 2 pixels inside the text rectangle. The upper limit of 200 pixels is
  // only a rough bound for a short word.
  EXPECT_GE(runs.front().first, layout.text.left() + 2);  // drawn 2 pixels in
  EXPECT_LT(runs.back().second, layout.text.left() + 2 + 200);

  // With no caption the same area must hold no run at all, which also shows that neither the
  // gradient nor the grey buttons are taken for text there.
  form.SetCaption(QString());
  EXPECT_TRUE(TextColumnRuns(Grab(form.CaptionBar()),
                             QRect(layout.text.left(), 0, layout.text.width(), image.height()))
                  .empty());
}

TEST(GradientForm, CaptionTextUsesTheCaptionTextColour) {
  PayquillLikeForm form;
  // Letters have blended edges that match no exact colour; solid blocks give plenty of pure yellow
  // to count.
  form.SetCaption(QString(20, QChar(0x2588)));  // full blocks: solid text pixels
  form.SetCaptionTextColor(QColor(255, 255, 0));
  Activate(form);
  const QImage image = Grab(form.CaptionBar());
  const TGradientForm::CaptionLayout layout = form.ComputeCaptionLayout();
  int yellow = 0;
  for (int x = layout.text.left(); x <= layout.text.right(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (Pixel(image, x, y) == QColor(255, 255, 0)) ++yellow;
    }
  }
  EXPECT_GT(yellow, 50);
}

TEST(GradientForm, OnCaptionPaintRunsBeforeTheTextAndMayNarrowIt) {
  PayquillLikeForm form;
  form.SetCaption(QString(60, QLatin1Char('M')));
  std::optional<QRect> seen;
  TGradientForm* sender = nullptr;
  // The handler gets the text rectangle by reference before the text is drawn, so changing it
  // changes where the text may go. Painter and font are already set up for the caption at this
  // point.
  form.SetOnCaptionPaint([&](TGradientForm& s, QPainter& canvas, QRect& r) {
    sender = &s;
    seen = r;
    EXPECT_EQ(canvas.font().family(), s.CaptionFont().family());
    EXPECT_EQ(canvas.font().pointSizeF(), s.CaptionFont().pointSizeF());
    EXPECT_TRUE(canvas.font().bold());
    // Painted in the top row, where the check below looks for it.
    canvas.fillRect(QRect(r.left(), 0, 6, 6), QColor(0, 255, 0));
    // Sixty capital Ms need far more than 60 pixels, so text that ignored the new right edge would
    // show beyond it.
    r.setRight(r.left() + 60);
  });
  Activate(form);
  const QImage image = Grab(form.CaptionBar());
  const TGradientForm::CaptionLayout layout = form.ComputeCaptionLayout();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(sender, &form);
  // The handler saw the full text rectangle. Its narrowing holds for that painting only and does
  // not reach the computed layout.
  EXPECT_EQ(*seen, layout.text);
  EXPECT_EQ(Pixel(image, layout.text.left() + 1, 0), QColor(0, 255, 0));
  // Starts to the right of the green square and goes as far as the minimize button, beyond the
  // narrowed edge.
  const std::vector<std::pair<int, int>> runs = TextColumnRuns(
      image, QRect(layout.text.left() + 6, 0, layout.minimizeButton.left() - layout.text.left() - 6,
                   image.height()));
  ASSERT_FALSE(runs.empty());
  EXPECT_LE(runs.back().second, layout.text.left() + 60);
}

TEST(GradientForm, CaptionLayoutPutsButtonsAtTheRightAndTheIconAtTheLeft) {
  PayquillLikeForm form;
  Activate(form);
  const TGradientForm::CaptionLayout l = form.ComputeCaptionLayout();
  const int h = form.CaptionHeight();
  const int smallIcon = form.style()->pixelMetric(QStyle::PM_SmallIconSize);
  // Gives the width the same parity as the caption height, and so as the button height of h - 4:
  // for an icon size of 16, a caption of 20 gives 14 and a caption of 19 gives 15.
  const int buttonWidth = (smallIcon % 2) == (h % 2) ? smallIcon - 2 : smallIcon - 1;
  EXPECT_EQ(l.caption, QRect(0, 0, form.CaptionBar()->width(), h));
  EXPECT_EQ(l.icon.left(), 1);
  EXPECT_EQ(l.icon.width(), std::min(smallIcon, h - 2));
  for (const QRect& b : {l.closeButton, l.maximizeButton, l.minimizeButton}) {
    EXPECT_EQ(b.width(), buttonWidth);
    EXPECT_EQ(b.top(), 2);
    EXPECT_EQ(b.height(), h - 4);
  }
  EXPECT_EQ(l.closeButton.right(), l.caption.right() - 2);
  // QRect::right() is the last column inside, so subtracting 3 leaves two columns free: with the
  // close button starting at 100, this one ends at 97. The minimize button's 1 in the next check
  // leaves none.
  EXPECT_EQ(l.maximizeButton.right(), l.closeButton.left() - 3);  // a 2-pixel gap
  EXPECT_EQ(l.minimizeButton.right(), l.maximizeButton.left() - 1);
  EXPECT_TRUE(l.helpButton.isEmpty());
  EXPECT_EQ(l.text.left(), l.icon.right() + 2);
  // Leaves three free columns between the text and the first button.
  EXPECT_EQ(l.text.right(), l.minimizeButton.left() - 4);

  // Without a system menu there is neither icon nor button.
  form.setWindowFlag(Qt::WindowSystemMenuHint, false);
  // Changing window flags hides the window in Qt, but the layout can still be calculated. The text
  // then starts where the icon would have been.
  const TGradientForm::CaptionLayout bare = form.ComputeCaptionLayout();
  EXPECT_TRUE(bare.icon.isEmpty());
  EXPECT_TRUE(bare.closeButton.isEmpty());
  EXPECT_EQ(bare.text.left(), 1);
}

TEST(GradientForm, DialogAndToolWindowsGetTheirOwnButtons) {
  TGradientForm dialog;
  // setWindowFlags replaces the whole set, so the frameless flag has to be given again.
  dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  dialog.resize(300, 200);
  dialog.show();
  const TGradientForm::CaptionLayout d = dialog.ComputeCaptionLayout();
  EXPECT_TRUE(d.icon.isEmpty());
  EXPECT_FALSE(d.closeButton.isEmpty());
  // The help button takes the place beside the close button, with the same gap the maximize button
  // has in a normal window.
  EXPECT_EQ(d.helpButton.right(), d.closeButton.left() - 3);
  EXPECT_TRUE(d.maximizeButton.isEmpty());
  EXPECT_TRUE(d.minimizeButton.isEmpty());
  EXPECT_EQ(d.text.right(), d.helpButton.left() - 4);
  EXPECT_EQ(dialog.FrameWidth(), 3);

  // Serves as the yardstick for the tool window, so that no font size or caption height is written
  // down here.
  TGradientForm normal;
  TGradientForm tool;
  tool.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint);
  tool.resize(300, 200);
  tool.show();
  normal.show();
  const TGradientForm::CaptionLayout t = tool.ComputeCaptionLayout();
  EXPECT_TRUE(t.icon.isEmpty());
  EXPECT_FALSE(t.closeButton.isEmpty());
  EXPECT_TRUE(t.maximizeButton.isEmpty());
  EXPECT_TRUE(t.minimizeButton.isEmpty());
  EXPECT_EQ(t.text.left(), 1);
  EXPECT_LT(tool.CaptionFont().pointSizeF(), normal.CaptionFont().pointSizeF());
  EXPECT_LT(tool.CaptionHeight(), normal.CaptionHeight());
  EXPECT_EQ(tool.FrameWidth(), 4);  // a sizeable tool window
}

TEST(GradientForm, SubclassWidgetsSitBelowTheCaption) {
  PayquillLikeForm form;
  QMenuBar* menu = form.menuBar();
  menu->addMenu(QStringLiteral("&File"));
  QToolBar* tools = form.addToolBar(QStringLiteral("Tools"));
  tools->addAction(QStringLiteral("Print"));
  auto* central = new QLabel(QStringLiteral("notebook"));
  form.setCentralWidget(central);
  form.setStatusBar(new QStatusBar);
  Activate(form);

  const int frame = form.FrameWidth();
  const int caption = form.CaptionHeight();
  EXPECT_EQ(frame, 4);
  // The caption lies inside the border, so it loses the frame width on both sides: 536 - 8 = 528.
  EXPECT_EQ(form.CaptionBar()->geometry(), QRect(frame, frame, 536 - 2 * frame, caption));
  // The form reserves the frame and the caption as contents margins, so Qt's own main window
  // layout places the menu bar, tool bar and central widget beneath them.
  EXPECT_EQ(menu->geometry().top(), frame + caption);
  EXPECT_EQ(menu->geometry().left(), frame);
  EXPECT_EQ(menu->geometry().width(), 536 - 2 * frame);
  EXPECT_GT(tools->geometry().top(), menu->geometry().bottom());
  EXPECT_GT(central->geometry().top(), tools->geometry().bottom());
  // bottom() is the last row inside: 432 - 4 - 1 = 427.
  EXPECT_EQ(form.statusBar()->geometry().bottom(), 432 - frame - 1);
  EXPECT_EQ(form.menuBar(), menu);  // still the same menu bar: nothing replaced it
  EXPECT_TRUE(form.CaptionBar()->isVisible());
}

TEST(GradientForm, CloseButtonGoesThroughTheCloseQuery) {
  PayquillLikeForm form;
  Activate(form);
  const QPoint close = form.ComputeCaptionLayout().closeButton.center();
  form.allowClose = false;
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {}, close);
  // The refusal is honoured: the click asked once and the window stayed open.
  EXPECT_EQ(form.closeQueries, 1);
  EXPECT_TRUE(form.isVisible());

  // Pressing, then releasing away from the button, does nothing.
  QTest::mousePress(form.CaptionBar(), Qt::LeftButton, {}, close);
  // A button acts on release, and only if press and release both hit it, so the count stays at 1.
  QTest::mouseRelease(form.CaptionBar(), Qt::LeftButton, {},
                      form.ComputeCaptionLayout().text.center());
  EXPECT_EQ(form.closeQueries, 1);

  form.allowClose = true;
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {}, close);
  EXPECT_EQ(form.closeQueries, 2);
  EXPECT_FALSE(form.isVisible());
}

TEST(GradientForm, MaximizeButtonAndDoubleClickToggleMaximised) {
  PayquillLikeForm form;
  Activate(form);
  const int caption = form.CaptionHeight();
  // Each click computes the layout anew, because the buttons sit at the right end of a bar whose
  // width changes with the state.
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {},
                    form.ComputeCaptionLayout().maximizeButton.center());
  EXPECT_TRUE(form.isMaximized());
  EXPECT_EQ(form.FrameWidth(), 0);
  // A maximised window has no border, so only the caption's height remains as a margin; normal
  // state brings back 4 on each side and 4 plus the caption at the top.
  EXPECT_EQ(form.contentsMargins(), QMargins(0, caption, 0, 0));
  EXPECT_EQ(form.CaptionBar()->geometry().topLeft(), QPoint(0, 0));
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {},
                    form.ComputeCaptionLayout().maximizeButton.center());
  EXPECT_FALSE(form.isMaximized());
  EXPECT_EQ(form.contentsMargins(), QMargins(4, 4 + caption, 4, 4));

  const QPoint middle = form.ComputeCaptionLayout().text.center();
  QTest::mouseDClick(form.CaptionBar(), Qt::LeftButton, {}, middle);
  EXPECT_TRUE(form.isMaximized());
  QTest::mouseDClick(form.CaptionBar(), Qt::LeftButton, {}, middle);
  EXPECT_FALSE(form.isMaximized());
}

TEST(GradientForm, MissingBorderIconsDisableTheirButtons) {
  PayquillLikeForm form;
  // Flags are changed before the form is shown, since changing them later would hide it.
  form.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  form.setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  Activate(form);
  const TGradientForm::CaptionLayout l = form.ComputeCaptionLayout();
  EXPECT_FALSE(l.maximizeButton.isEmpty());  // still drawn, greyed
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {}, l.maximizeButton.center());
  // A double click on the caption obeys the same flag as the button; otherwise it would be a way
  // round the missing border icon.
  QTest::mouseDClick(form.CaptionBar(), Qt::LeftButton, {}, l.text.center());
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {}, l.minimizeButton.center());
  EXPECT_FALSE(form.isMaximized());
  EXPECT_FALSE(form.isMinimized());
}

// Paints the whole bar again and cuts out one button, so each call shows the state at that moment.
// The rectangle must come from a layout that is still current.
QImage GrabButton(TGradientForm& form, const QRect& button) {
  return Grab(form.CaptionBar()).copy(button);
}

// Looks for an exact match, so blended edge pixels do not count.
bool HasColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (QColor(image.pixel(x, y)) == colour) return true;
    }
  }
  return false;
}

TEST(GradientForm, ButtonsShowTheirState) {
  PayquillLikeForm form;
  Activate(form);
  const QColor glyph = form.palette().color(QPalette::Active, QPalette::ButtonText);
  const TGradientForm::CaptionLayout l = form.ComputeCaptionLayout();
  // These two images of raised buttons are the reference for the comparisons further down.
  const QImage close = GrabButton(form, l.closeButton);
  const QImage maximize = GrabButton(form, l.maximizeButton);
  EXPECT_TRUE(HasColour(close, glyph));
  EXPECT_TRUE(HasColour(maximize, glyph));

  // Held down, the close button is drawn sunk; released elsewhere, raised again.
  QTest::mousePress(form.CaptionBar(), Qt::LeftButton, {}, l.closeButton.center());
  EXPECT_NE(GrabButton(form, l.closeButton), close);
  // The button stays down, but the pointer has left it, so it is drawn raised and the release
  // below will not close the form.
  QTest::mouseMove(form.CaptionBar(), l.text.center());
  EXPECT_EQ(GrabButton(form, l.closeButton), close);
  QTest::mouseRelease(form.CaptionBar(), Qt::LeftButton, {}, l.text.center());
  EXPECT_EQ(GrabButton(form, l.closeButton), close);

  // Maximised, the same button shows the restore glyph.
  form.showMaximized();
  const TGradientForm::CaptionLayout m = form.ComputeCaptionLayout();
  // Images of different size are unequal anyway, so without this check the next one could pass
  // without any change of glyph.
  ASSERT_EQ(m.maximizeButton.size(), l.maximizeButton.size());
  EXPECT_NE(GrabButton(form, m.maximizeButton), maximize);
  form.showNormal();
  // Back at the old size, the rectangles from the start of the test are valid again.
  EXPECT_EQ(GrabButton(form, l.maximizeButton), maximize);

  // Without its border icon the button is greyed: no glyph in the text colour.
  form.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  // The flag change hid the window, and the caption must be active again to be compared with the
  // active glyph colour.
  Activate(form);
  const QImage greyed = GrabButton(form, form.ComputeCaptionLayout().maximizeButton);
  EXPECT_FALSE(HasColour(greyed, glyph));
  EXPECT_TRUE(HasColour(greyed, form.palette().color(QPalette::Disabled, QPalette::ButtonText)));
}

TEST(GradientForm, MinimizeButtonMinimises) {
  PayquillLikeForm form;
  Activate(form);
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {},
                    form.ComputeCaptionLayout().minimizeButton.center());
  EXPECT_TRUE(form.isMinimized());
}

TEST(GradientForm, DoubleClickOnTheIconCloses) {
  PayquillLikeForm form;
  Activate(form);
  // The refusal keeps the form open, so that its menu can be examined afterwards.
  form.allowClose = false;
  QTest::mouseDClick(form.CaptionBar(), Qt::LeftButton, {},
                     form.ComputeCaptionLayout().icon.center());
  EXPECT_EQ(form.closeQueries, 1);
  EXPECT_FALSE(form.isMaximized());
  // The first click's window menu is cancelled by the second click.
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_FALSE(form.SystemMenu()->isVisible());
}

TEST(GradientForm, ClickOnTheIconOpensTheWindowMenu) {
  PayquillLikeForm form;
  Activate(form);
  QTest::mouseClick(form.CaptionBar(), Qt::LeftButton, {},
                    form.ComputeCaptionLayout().icon.center());
  QMenu* menu = form.SystemMenu();
  // The menu appears only once a second click can no longer follow, so the test polls for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
  // These pointers are used for the rest of the test: the menu keeps its actions and changes only
  // their enabled state.
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 5);  // Restore, Minimize, Maximize, separator, Close
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_TRUE(actions[1]->isEnabled());
  EXPECT_TRUE(actions[2]->isEnabled());
  EXPECT_TRUE(actions[4]->isEnabled());
  // The menu opens flush with the lower edge of the caption bar, compared in global coordinates.
  EXPECT_EQ(menu->geometry().top(),
            form.CaptionBar()->mapToGlobal(QPoint(0, 0)).y() + form.CaptionBar()->height());
  menu->hide();
  actions[2]->trigger();
  EXPECT_TRUE(form.isMaximized());

  // Maximised, Restore is offered and Maximize is not.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(200, 5),
                               form.CaptionBar()->mapToGlobal(QPoint(200, 5)));
  QApplication::sendEvent(form.CaptionBar(), &rightClick);
  // Nothing has to be waited for here, as a right click has no double click to tell apart.
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_FALSE(actions[2]->isEnabled());
  menu->hide();
  actions[0]->trigger();
  EXPECT_FALSE(form.isMaximized());

  form.allowClose = false;
  // The menu entry takes the same path as the close button, so the form can refuse it too.
  actions[4]->trigger();
  EXPECT_EQ(form.closeQueries, 1);
}

TEST(GradientForm, AltSpaceOpensTheWindowMenu) {
  PayquillLikeForm form;
  form.setCentralWidget(new QLabel(QStringLiteral("entry")));
  Activate(form);
  // The key goes to the form itself rather than to a child with the focus, and the menu must be
  // open as soon as the event has been handled.
  QTest::keyClick(&form, Qt::Key_Space, Qt::AltModifier);
  EXPECT_TRUE(form.SystemMenu()->isVisible());
  form.SystemMenu()->hide();
}

TEST(GradientForm, ButtonsNameThemselvesInToolTips) {
  PayquillLikeForm form;
  Activate(form);
  const TGradientForm::CaptionLayout l = form.ComputeCaptionLayout();
  const std::pair<QPoint, QString> cases[] = {
      {l.closeButton.center(), QStringLiteral("Close")},
      {l.maximizeButton.center(), QStringLiteral("Maximize")},
      {l.minimizeButton.center(), QStringLiteral("Minimize")}};
  for (const auto& [pos, tip] : cases) {
    // Sending the help event directly saves waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, pos, form.CaptionBar()->mapToGlobal(pos));
    QApplication::sendEvent(form.CaptionBar(), &help);
    EXPECT_EQ(QToolTip::text(), tip);
  }
  // The last button's tip is still up; over the caption text it has to go away. Hiding may take a
  // moment, so the check polls.
  QHelpEvent help(QEvent::ToolTip, l.text.center(),
                  form.CaptionBar()->mapToGlobal(l.text.center()));
  QApplication::sendEvent(form.CaptionBar(), &help);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

TEST(GradientForm, DraggingTheCaptionMovesTheWindow) {
  PayquillLikeForm form;
  form.move(133, 101);
  Activate(form);
  // Read after activation, in case the window did not end up exactly where it was moved to.
  const QPoint start = form.pos();
  QWidget* bar = form.CaptionBar();
  const QPoint local = form.ComputeCaptionLayout().text.center();
  const QPoint global = bar->mapToGlobal(local);
  SendMouse(bar, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
  // The local position stays the same while the global one advances, so the form has to go by the
  // global one.
  SendMouse(bar, QEvent::MouseMove, local, global + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
  // Both offsets are measured from the press. The window must end at 70, 30 and not at the sum of
  // the two moves, 110, 55.
  SendMouse(bar, QEvent::MouseMove, local, global + QPoint(70, 30), Qt::NoButton, Qt::LeftButton);
  SendMouse(bar, QEvent::MouseButtonRelease, local, global + QPoint(70, 30), Qt::LeftButton,
            Qt::NoButton);
  // Offscreen there is no window system to take the move over, so the form moves itself.
  EXPECT_EQ(form.pos(), start + QPoint(70, 30));
  EXPECT_FALSE(form.isMaximized());
}

// Searches the form's children for the grip on one side and returns null if there is none, so
// callers check the result before using it.
TFrameGrip* GripOn(QWidget& form, Qt::Edge side) {
  for (TFrameGrip* grip : form.findChildren<TFrameGrip*>()) {
    if (grip->Side() == side) return grip;
  }
  return nullptr;
}

TEST(GradientForm, DraggingTheBorderResizesTheWindow) {
  PayquillLikeForm form;
  form.setMinimumSize(300, 200);
  form.setGeometry(100, 100, 536, 432);
  Activate(form);
  TFrameGrip* right = GripOn(form, Qt::RightEdge);
  TFrameGrip* left = GripOn(form, Qt::LeftEdge);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  ASSERT_TRUE(right->isVisible());
  // The side grip begins and ends 4 pixels short of the window's height, 424 in all, which leaves
  // the corners to the top and bottom grips.
  EXPECT_EQ(right->geometry(), QRect(536 - 4, 4, 4, 432 - 8));

  auto drag = [](TFrameGrip* grip, QPoint local, QPoint delta) {
    // Mapped anew for each drag, because the grips move along with the window.
    const QPoint global = grip->mapToGlobal(local);
    SendMouse(grip, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
    SendMouse(grip, QEvent::MouseMove, local, global + delta, Qt::NoButton, Qt::LeftButton);
    SendMouse(grip, QEvent::MouseButtonRelease, local, global + delta, Qt::LeftButton,
              Qt::NoButton);
  };
  drag(right, QPoint(1, 200), QPoint(50, 0));
  EXPECT_EQ(form.geometry(), QRect(100, 100, 586, 432));
  drag(left, QPoint(1, 200), QPoint(-30, 0));
  // The left edge moves and the right one stays: 70 + 616 is 686, the same as 100 + 586 before.
  EXPECT_EQ(form.geometry(), QRect(70, 100, 616, 432));
  // Near the bottom end the left grip sizes the bottom edge too.
  drag(left, QPoint(1, left->height() - 2), QPoint(10, 20));
  // One drag changes both edges: x goes from 70 to 80, the width falls by 10 to 606 and the height
  // grows by 20 to 452.
  EXPECT_EQ(form.geometry(), QRect(80, 100, 606, 452));
  // The minimum size holds, and the right edge stays where it was.
  drag(left, QPoint(1, 200), QPoint(1000, 0));
  // The pull of 1000 would turn the width negative. It stops at 300, so x is 686 - 300 = 386 and
  // no further.
  EXPECT_EQ(form.geometry(), QRect(80 + 606 - 300, 100, 300, 452));
}

TEST(GradientForm, GripsShowTheSizingCursors) {
  PayquillLikeForm form;
  Activate(form);
  TFrameGrip* top = GripOn(form, Qt::TopEdge);
  TFrameGrip* bottom = GripOn(form, Qt::BottomEdge);
  TFrameGrip* right = GripOn(form, Qt::RightEdge);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom, nullptr);
  ASSERT_NE(right, nullptr);
  struct Case {
    TFrameGrip* grip;
    QPoint pos;
    Qt::Edges edges;
    Qt::CursorShape cursor;
  };
  // Near either end a grip takes in the adjoining edge as well: 2 and 530 do so on a window 536
  // wide, 200 does not. Opposite corners share a diagonal cursor.
  const Case cases[] = {
      {top, QPoint(200, 1), Qt::TopEdge, Qt::SizeVerCursor},
      {top, QPoint(2, 1), Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
      {top, QPoint(530, 1), Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
      {bottom, QPoint(3, 1), Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
      {bottom, QPoint(533, 1), Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
      {right, QPoint(1, 200), Qt::RightEdge, Qt::SizeHorCursor},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.grip->EdgesAt(c.pos), c.edges) << c.pos.x() << "," << c.pos.y();
    // The cursor is updated by a mouse move, so one has to be sent before looking at it.
    QTest::mouseMove(c.grip, c.pos);
    EXPECT_EQ(c.grip->cursor().shape(), c.cursor) << c.pos.x() << "," << c.pos.y();
  }
}

TEST(GradientForm, FixedSizeWindowHasAThinBorderAndNoGrips) {
  PayquillLikeForm form;
  form.setFixedSize(400, 300);
  Activate(form);
  EXPECT_EQ(form.FrameWidth(), 3);
  // Grips may exist as objects as long as none is shown, so that no edge of a fixed window can be
  // dragged.
  for (TFrameGrip* grip : form.findChildren<TFrameGrip*>()) EXPECT_FALSE(grip->isVisible());
  EXPECT_EQ(form.CaptionBar()->geometry().topLeft(), QPoint(3, 3));
}

}  // namespace
}  // namespace payquill
