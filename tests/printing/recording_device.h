// A paint device with chosen metrics that records what is drawn on it instead of
// rasterising: every text with its font and position, every filled path.
#ifndef PAYQUILL_TESTS_PRINTING_RECORDING_DEVICE_H_
#define PAYQUILL_TESTS_PRINTING_RECORDING_DEVICE_H_

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <ostream>
#include <vector>

// Readable positions in test failures.
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace payquill::testing {

struct RecordedText {
  QString text;
  QFont font;
  QPointF baseline;  // the point the text was drawn at: left end of its baseline
};

class RecordingEngine final : public QPaintEngine {
 public:
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override {
    ++begins;
    return acceptJobs;
  }
  bool end() override {
    ++ends;
    return true;
  }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    texts.push_back({item.text(), item.font(), transform_.map(p)});
  }
  void drawPath(const QPainterPath& path) override { paths.push_back(transform_.map(path)); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    paths.push_back(transform_.map(path));
  }
  Type type() const override { return QPaintEngine::User; }

  bool acceptJobs = true;
  int begins = 0;
  int ends = 0;
  std::vector<RecordedText> texts;
  std::vector<QPainterPath> paths;

 private:
  QTransform transform_;
};

class RecordingDevice final : public QPaintDevice {
 public:
  RecordingDevice(int dpi, int width, int height) : dpi_(dpi), width_(width), height_(height) {}
  ~RecordingDevice() override = default;

  QPaintEngine* paintEngine() const override { return &engine_; }
  RecordingEngine& Engine() { return engine_; }

  // The texts drawn whose content is |text|.
  std::vector<RecordedText> TextsEqualTo(const QString& text) const {
    std::vector<RecordedText> found;
    for (const RecordedText& t : engine_.texts)
      if (t.text == text) found.push_back(t);
    return found;
  }

  // The top-left corner of a recorded text's cell in this device's pixels.
  QPoint TopLeft(const RecordedText& t) const {
    const QFontMetrics metrics(t.font, this);
    return QPoint(qRound(t.baseline.x()), qRound(t.baseline.y()) - metrics.ascent());
  }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return width_;
      case PdmHeight:
        return height_;
      case PdmWidthMM:
        return qRound(width_ * 25.4 / dpi_);
      case PdmHeightMM:
        return qRound(height_ * 25.4 / dpi_);
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  int dpi_;
  int width_;
  int height_;
  mutable RecordingEngine engine_;
};

}  // namespace payquill::testing

#endif  // PAYQUILL_TESTS_PRINTING_RECORDING_DEVICE_H_
