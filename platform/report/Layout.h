#pragma once
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Dataset.h"
#include "platform/report/Report.h"


namespace platform::report {

// A band as placed on a page: which band of the definition, where it lies
// (mm below the top margin), how tall it stretched, and each cell's text
// with its expressions evaluated.
struct PlacedBand {
    int band = 0;
    double top = 0;
    double height = 0;
    std::vector<std::string> texts;
};

struct PreparedPage {
    std::vector<PlacedBand> bands;
};

// The report laid out: what the preview paints and the exports write.
struct PreparedReport {
    Report definition;
    std::vector<PreparedPage> pages;
    // Rows of the master data band.
    int rows = 0;
};

// Thrown by a layout or export told to stop.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "the report's work was stopped"; }
};

// Measures and wraps text as the report lays it out. The measure is taken
// at a fixed resolution, not the screen's or the printer's, so a report
// wraps alike on every device and thread. One per thread.
//
// A text's width is the sum of its characters' widths, each measured once:
// shaping every cell of a large report would cost far more than reading its
// rows. Kerning only narrows a text, so a text found to fit does fit. A text
// with characters that combine or lie outside the basic plane is shaped
// whole.
class TextMetrics {
public:
    // Inside a cell, between its frame and the text.
    static constexpr double PaddingX = 0.5;
    static constexpr double PaddingY = 0.3;
    // Dots an inch the text is measured and painted at: ten to a point,
    // fine enough that no width rounds to whole dots noticeably.
    static constexpr int Resolution = 720;

    TextMetrics();
    ~TextMetrics();
    TextMetrics(const TextMetrics&) = delete;
    TextMetrics& operator=(const TextMetrics&) = delete;

    // The report's font at the layout's resolution, sized in its dots.
    static QFont Font(double pointSize);
    // The lines the text takes within the width (mm): broken at line
    // breaks, then between words, a word wider than the line between
    // characters. No lines for an empty text.
    QStringList Wrap(const QString& text, double pointSize, double width);
    // The height of one line, mm.
    double LineHeight(double pointSize);
    // What a cell's UTF-8 text needs with its padding, mm.
    double TextHeight(const Cell& cell, std::string_view text);
    // The width of a line of text, mm.
    double Width(const QString& text, double pointSize);

private:
    struct Measure;
    Measure& For(double pointSize);

    QImage device_;
    std::map<double, std::unique_ptr<Measure>> measures_;
};

// Lays the report out over the dataset's rows, read once. cancel, when
// given, is looked at between rows: set, the layout throws Cancelled.
// progress, when given, counts the rows laid out.
PreparedReport Prepare(const Report& report, Dataset& data, const QDateTime& now,
                       const std::atomic<bool>* cancel = nullptr, std::atomic<int>* progress = nullptr);

} // namespace platform::report
