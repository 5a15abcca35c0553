#pragma once

class QPainter;

namespace platform::report {

struct PreparedReport;
class TextMetrics;

// Paints a page of the report with its top left at the painter's origin, in
// dots of the layout's resolution (TextMetrics::Resolution): the caller
// scales the painter to its device. The preview, the printer and the PDF
// file are painted alike.
void PaintPage(const PreparedReport& report, int page, QPainter& painter, TextMetrics& metrics);

} // namespace platform::report
