/*
 * Reads a paint device's resolution, sheet size and printable area, then derives a narrowed copy
 * for a page printed off its normal place. ReadPageGeometry fills in values from the bare device
 * first and refines them only when a page layout exists. Shifted needs that finished result as its
 * input.
 */
#include "printing/page_geometry.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrinter>

namespace payquill {

PageGeometry ReadPageGeometry(const QPaintDevice& device) {
  PageGeometry geometry;
  geometry.dpiX = device.logicalDpiX();
  geometry.dpiY = device.logicalDpiY();
  geometry.printable = QRect(0, 0, device.width(), device.height());
  if (geometry.dpiX > 0 && geometry.dpiY > 0) {
    geometry.sheetWidthInches = double(device.width()) / geometry.dpiX;
    geometry.sheetHeightInches = double(device.height()) / geometry.dpiY;
  }
  const auto* paged = dynamic_cast<const QPagedPaintDevice*>(&device);
  if (paged == nullptr || geometry.dpiX <= 0 || geometry.dpiY <= 0) return geometry;

  const QPageLayout layout = paged->pageLayout();
  const QRectF sheet = layout.fullRect(QPageLayout::Inch);
  const QRectF paint = layout.paintRect(QPageLayout::Inch);
  geometry.sheetWidthInches = sheet.width();
  geometry.sheetHeightInches = sheet.height();
  const auto* printer = dynamic_cast<const QPrinter*>(&device);
  if (printer != nullptr && printer->fullPage()) {
    // The origin is the sheet's corner; the printer still prints only inside its margins.
    geometry.sheetOrigin = QPointF(0, 0);
    // QRect takes inclusive corners, hence the minus 1: a right edge at 8.25 in and 600 dpi makes
    // pixel 4949 the last one.
    geometry.printable = QRect(
        QPoint(int(paint.left() * geometry.dpiX + 0.5), int(paint.top() * geometry.dpiY + 0.5)),
        QPoint(int(paint.right() * geometry.dpiX) - 1, int(paint.bottom() * geometry.dpiY) - 1));
  } else {
    geometry.sheetOrigin = QPointF(-paint.left() * geometry.dpiX, -paint.top() * geometry.dpiY);
  }
  return geometry;
}

ShiftedPage Shifted(const PageGeometry& geometry, PrintOffset offset) {
  ShiftedPage page{geometry,
                   QPointF(offset.x / 100.0 * geometry.dpiX, offset.y / 100.0 * geometry.dpiY)};
  // An offset x of 10 at 600 dpi shifts by 60 pixels, so a printable span of 0 to 4799 narrows to
  // 0 to 4739, which ends at 4799 once moved.
  page.geometry.printable &= geometry.printable.translated(-page.shift.toPoint());
  return page;
}

}  // namespace payquill
