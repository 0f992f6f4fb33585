// The built-in E-13B outlines: size, placement in the character position, and mapping.
#include "printing/micr_e13b.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

namespace payquill {
namespace {

constexpr E13BSymbol kAllSymbols[] = {
    E13BSymbol::kDigit0, E13BSymbol::kDigit1, E13BSymbol::kDigit2,  E13BSymbol::kDigit3,
    E13BSymbol::kDigit4, E13BSymbol::kDigit5, E13BSymbol::kDigit6,  E13BSymbol::kDigit7,
    E13BSymbol::kDigit8, E13BSymbol::kDigit9, E13BSymbol::kTransit, E13BSymbol::kAmount,
    E13BSymbol::kOnUs,   E13BSymbol::kDash};

// Every character fits the E-13B box: at most 0.117 in tall (digits exactly), ending
// 0.091 in into its position, so that two neighbours are at least 0.034 in apart.
TEST(E13BOutline, EveryCharacterFitsTheE13BBox) {
  for (const int dpi : {600, 300, 1200}) {
    for (const E13BSymbol symbol : kAllSymbols) {
      const QRectF box = E13BOutline(symbol, dpi, dpi).boundingRect();
      const int index = static_cast<int>(symbol);
      ASSERT_FALSE(box.isEmpty()) << index;
      EXPECT_GE(box.left(), 0.0) << index;
      EXPECT_GE(box.top(), 0.0) << index;
      EXPECT_LE(box.bottom(), kE13BHeightInches * dpi + 1e-9) << index;
      EXPECT_NEAR(box.right(), 0.091 * dpi, 1e-9) << index;
      EXPECT_LE(box.right() - box.left(), kE13BPitchInches * dpi - 0.034 * dpi + 1e-9) << index;
      if (index <= 9) {
        EXPECT_NEAR(box.top(), 0.0, 1e-9) << index;
        EXPECT_NEAR(box.height(), kE13BHeightInches * dpi, 1e-9) << index;
      }
    }
  }
  EXPECT_TRUE(E13BOutline(E13BSymbol::kNone, 600, 600).isEmpty());
}

// A reader tells characters apart by their ink: no two outlines may rasterise alike.
TEST(E13BOutline, NoTwoCharactersLookAlike) {
  std::vector<QImage> images;
  for (const E13BSymbol symbol : kAllSymbols) {
    QImage image(60, 80, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillPath(E13BOutline(symbol, 600, 600), Qt::black);
    painter.end();
    for (size_t other = 0; other < images.size(); ++other) {
      EXPECT_NE(image, images[other]) << static_cast<int>(symbol) << " vs " << other;
    }
    images.push_back(image);
  }
}

TEST(E13BSymbolFor, MapsTheMicrFontLetters) {
  const std::pair<char, E13BSymbol> cases[] = {
      {'0', E13BSymbol::kDigit0},  {'7', E13BSymbol::kDigit7}, {'9', E13BSymbol::kDigit9},
      {'A', E13BSymbol::kTransit}, {'B', E13BSymbol::kAmount}, {'C', E13BSymbol::kOnUs},
      {'D', E13BSymbol::kDash},    {'-', E13BSymbol::kDash},   {' ', E13BSymbol::kNone},
      {'a', E13BSymbol::kNone},    {'X', E13BSymbol::kNone},   {'/', E13BSymbol::kNone}};
  for (const auto& [c, symbol] : cases) EXPECT_EQ(E13BSymbolFor(QChar(c)), symbol) << c;
}

// Drawing text advances one pitch per character, blanks and unknown characters included,
// and fills in black.
TEST(DrawE13BText, AdvancesOnePitchPerCharacter) {
  QImage image(400, 100, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawE13BText(painter, QPointF(10, 10), "1 X1", 600, 600);  // 0.125 in = 75 px
  painter.end();
  const auto inkInColumns = [&](int from, int to) {
    int ink = 0;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < image.height(); ++y) ink += qGray(image.pixel(x, y)) < 128;
    return ink;
  };
  EXPECT_GT(inkInColumns(10, 85), 0);
  EXPECT_EQ(inkInColumns(85, 235), 0);  // the blank and the "X"
  EXPECT_EQ(inkInColumns(10, 85), inkInColumns(235, 310));
}

}  // namespace
}  // namespace payquill

namespace payquill {
namespace {

// The outlines follow the dimensions documented beside them: every corner on the 0.013 in
// grid, digits 9 units tall, each character as wide as its documented width, standing at
// the right of the 7-unit box.
TEST(E13BOutline, EveryEdgeLiesOnTheGridAndWidthsAreAsDocumented) {
  constexpr int kDpi = 1000;  // one grid unit is 13 pixels exactly
  for (const E13BSymbol symbol : kAllSymbols) {
    const QPainterPath outline = E13BOutline(symbol, kDpi, kDpi);
    for (int i = 0; i < outline.elementCount(); ++i) {
      const QPainterPath::Element e = outline.elementAt(i);
      EXPECT_NEAR(std::fmod(e.x, 13.0), 0.0, 1e-9) << static_cast<int>(symbol);
      EXPECT_NEAR(std::fmod(e.y, 13.0), 0.0, 1e-9) << static_cast<int>(symbol);
    }
    const QRectF box = outline.boundingRect();
    EXPECT_NEAR(box.width(), E13BWidthUnits(symbol) * 13.0, 1e-9) << static_cast<int>(symbol);
    EXPECT_NEAR(box.right(), 91.0, 1e-9) << static_cast<int>(symbol);
  }
  EXPECT_EQ(E13BWidthUnits(E13BSymbol::kDigit1), 4);
  EXPECT_EQ(E13BWidthUnits(E13BSymbol::kNone), 0);
}

}  // namespace
}  // namespace payquill
