#pragma once
// Draws report pages: onto any QPainter (the preview's page area, a printer, a PDF writer) or
// into an image.

#include "report/reportpage.h"

#include <QImage>
#include <QRectF>

class QPainter;
class QPageLayout;

namespace vsk {

// Paints `page` scaled to fill `target`, a rectangle in the painter's coordinates.
void paintPage(QPainter &painter, const ReportPage &page, const QRectF &target);

// The page as a picture at `dpi` dots per inch, on white.
QImage renderPage(const ReportPage &page, double dpi);

// The layout of a paged device for `page`: its paper, its orientation, no margins, the whole
// sheet addressable.
QPageLayout pageLayoutFor(const ReportPage &page);

} // namespace vsk
