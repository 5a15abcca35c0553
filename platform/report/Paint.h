#pragma once

class QPainter;

namespace platform::report {

struct PreparedReport;
class TextMetrics;

// Paints a page of the report with its top left at the painter's origin:
// one millimetre is unitsPerMm of the painter's units, and fonts take their
// point sizes from the painter's device. The preview, the printer and the
// PDF file are painted alike.
void PaintPage(const PreparedReport& report, int page, QPainter& painter, double unitsPerMm, TextMetrics& metrics);

} // namespace platform::report
