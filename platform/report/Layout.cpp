/*
 * Lays a report definition out into pages and measures its text. Layout takes the first band of
 * each kind (any kind other than title, header and master data counts as footer), places title and
 * header on the first page, then each row through Row, starting a new page with the header again
 * when a row would cross the reserved footer area; Finish adds the last footer. Heights come from
 * TextMetrics, which sums cached per-character widths at a fixed 720 dpi and shapes whole strings
 * only for combining marks and surrogates. Prepare drives Layout over the dataset, checking for a
 * stop between rows.
 */
#include "platform/report/Layout.h"

#include <QFontMetricsF>

#include <algorithm>

namespace platform::report {

namespace {

constexpr int Resolution = TextMetrics::Resolution;
constexpr double MmPerInch = 25.4;

// E.g. 720 dots give 720 × 25.4 / 720 = 25.4 mm.
double ToMm(double dots) { return dots * MmPerInch / Resolution; }

QString Replace(QString text, const char* expression, const QString& value) {
    // Every occurrence is replaced, matching case exactly.
    return text.replace(QLatin1String(expression), value);
}

// Lays the bands out page by page.
class Layout {
public:
    Layout(const Report& report, const QDateTime& now) : report_(report), now_(now) {
        prepared_.definition = report;
        for (std::size_t i = 0; i < report.bands.size(); ++i) {
            const Band& band = report.bands[i];
            // Only the first band of each kind is kept; later bands of that kind are never placed.
            int& slot = band.kind == BandKind::Title        ? title_
                        : band.kind == BandKind::Header     ? header_
                        : band.kind == BandKind::MasterData ? data_
                                                            : footer_;
            if (slot < 0)
                slot = static_cast<int>(i);
        }
        const QSizeF paper = report.page.paper();
        // Printable height: e.g. A4 portrait, 297 mm with 10 mm margins top and bottom, gives 277.
        bottom_ = paper.height() - report.page.margins.top() - report.page.margins.bottom();
        if (footer_ >= 0)
            bottom_ -= Height(footer_, Texts(footer_, 0, 1));
        NewPage();
        if (title_ >= 0)
            Place(title_, 0);
        if (header_ >= 0)
            Place(header_, 0);
    }

    void Row(Dataset& data, const std::vector<int>& fields) {
        // rows is raised first, so the first row's [Line] is 1.
        const int line = ++prepared_.rows;
        // Page 0 is passed, so [Page#] in a data cell gives 0.
        std::vector<std::string> texts = Texts(data_, line, 0);
        const std::vector<Cell>& cells = report_.bands[static_cast<std::size_t>(data_)].cells;
        // fields holds a dataset index per data cell, -1 when the cell names no field or the
        // dataset lacks it; such cells keep their evaluated cell text.
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (fields[i] >= 0)
                texts[i] = data.text(fields[i]);
        const double height = Height(data_, texts);
        // A row taller than a page stays on one all the same, cut off at its
        // bottom.
        if (y_ + height > bottom_ && rowsOnPage_ > 0) {
            EndPage();
            NewPage();
            if (header_ >= 0)
                Place(header_, 0);
        }
        // Rows go at y_, below whatever title or header already stands on the page.
        prepared_.pages.back().bands.push_back({data_, y_, height, std::move(texts)});
        y_ += height;
        ++rowsOnPage_;
    }

    PreparedReport Finish() {
        EndPage();
        // prepared_ is moved out, so a Layout gives one report only.
        return std::move(prepared_);
    }

    int DataBand() const { return data_; }

private:
    void NewPage() {
        // A page starts empty at y 0, below the top margin.
        prepared_.pages.emplace_back();
        y_ = 0;
        rowsOnPage_ = 0;
    }

    void EndPage() {
        if (footer_ < 0)
            return;
        // The page count so far is the number of the page being ended, so each footer's [Page#]
        // reads its own page.
        std::vector<std::string> texts = Texts(footer_, 0, static_cast<int>(prepared_.pages.size()));
        const double height = Height(footer_, texts);
        // Placed at bottom_, the space kept in the constructor, not at y_.
        prepared_.pages.back().bands.push_back({footer_, bottom_, height, std::move(texts)});
    }

    void Place(int band, int line) {
        // Pages are counted from 1: the first page is already in prepared_ when title and header
        // are placed.
        std::vector<std::string> texts = Texts(band, line, static_cast<int>(prepared_.pages.size()));
        const double height = Height(band, texts);
        prepared_.pages.back().bands.push_back({band, y_, height, std::move(texts)});
        y_ += height;
    }

    std::vector<std::string> Texts(int band, int line, int page) const {
        std::vector<std::string> texts;
        texts.reserve(report_.bands[static_cast<std::size_t>(band)].cells.size());
        for (const Cell& cell : report_.bands[static_cast<std::size_t>(band)].cells) {
            // A cell without expressions, or with no "[", is copied as written.
            if (!cell.expressions || cell.text.find('[') == std::string::npos) {
                texts.push_back(cell.text);
                continue;
            }
            // The plain row number is made without a round trip through QString.
            if (cell.text == "[Line]") { // every row's number
                texts.push_back(std::to_string(line));
                continue;
            }
            QString text = QString::fromStdString(cell.text);
            // Known tokens are replaced in turn; any other bracketed text stays as written.
            text = Replace(text, "[Line]", QString::number(line));
            text = Replace(text, "[Date]", now_.toString(QStringLiteral("yyyy-MM-dd")));
            text = Replace(text, "[Time]", now_.toString(QStringLiteral("HH:mm:ss")));
            text = Replace(text, "[Page#]", QString::number(page));
            texts.push_back(text.toStdString());
        }
        return texts;
    }

    double Height(int band, const std::vector<std::string>& texts) {
        const Band& b = report_.bands[static_cast<std::size_t>(band)];
        // A band is at least its designed height; each cell stretches it to its top plus the
        // taller of its own height and its text's. E.g. band 5, cell top 1, height 4, text 6.2
        // gives 7.2.
        double height = b.height;
        for (std::size_t i = 0; i < b.cells.size(); ++i) {
            const Cell& cell = b.cells[i];
            const double text = metrics_.TextHeight(cell, texts[i]);
            height = std::max(height, cell.top + std::max(cell.height, text));
        }
        return height;
    }

    const Report& report_;
    QDateTime now_;
    TextMetrics metrics_;
    PreparedReport prepared_;
    // Indices into report_.bands of the first band of each kind, -1 when there is none.
    int title_ = -1, header_ = -1, data_ = -1, footer_ = -1;
    double bottom_ = 0; // where the data area ends, below the top margin
    double y_ = 0;
    // Data rows on the current page; the page break in Row looks at it.
    int rowsOnPage_ = 0;
};

} // namespace

QSizeF PageSetup::paper() const {
    // The page size in millimetres is portrait; landscape swaps width and height.
    const QSizeF portrait = size.size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

// One font size: its metrics and the widths of the characters met so far
// (in dots; negative while unknown).
struct TextMetrics::Measure {
    explicit Measure(const QFont& font, QPaintDevice* device)
        : metrics(font, device), line(ToMm(metrics.lineSpacing())), widths(0x10000, -1.0f) {}

    double Char(char16_t c) {
        // Any char16_t lies below the table's size, so it indexes it directly.
        float& width = widths[c];
        if (width < 0)
            width = static_cast<float>(metrics.horizontalAdvance(QChar(c)));
        return width;
    }

    QFontMetricsF metrics;
    double line; // mm
    std::vector<float> widths;
};

namespace {

// Characters whose width depends on their neighbours: marks that combine
// with the one before, and halves of a pair beyond the basic plane.
bool Shaped(char16_t c) {
    // c >= 0x0300 rules out all of Latin-1 first; then the combining-mark blocks and the
    // surrogates D800–DFFF.
    return c >= 0x0300 && ((c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xD800 && c <= 0xDFFF));
}

} // namespace

TextMetrics::TextMetrics() : device_(1, 1, QImage::Format_RGB32) {
    // 720 / 25.4 × 1000 ≈ 28346 dots a metre, so the image reports 720 dpi to the font metrics
    // measured on it.
    const int dotsPerMetre = qRound(Resolution / MmPerInch * 1000);
    device_.setDotsPerMeterX(dotsPerMetre);
    device_.setDotsPerMeterY(dotsPerMetre);
}

TextMetrics::~TextMetrics() = default;

QFont TextMetrics::Font(double pointSize) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // In dots of the layout's resolution whatever the device: a screen's
    // font of a dozen pixels rounds its glyphs' widths and would take more
    // room than the text was measured to need. The painter scales it.
    font.setPixelSize(std::max(1, qRound(pointSize * Resolution / 72)));
    return font;
}

TextMetrics::Measure& TextMetrics::For(double pointSize) {
    // Keyed by the exact size; operator[] makes an empty slot the first time, filled below, and
    // each Measure lives as long as this TextMetrics.
    std::unique_ptr<Measure>& measure = measures_[pointSize];
    if (!measure)
        measure = std::make_unique<Measure>(Font(pointSize), &device_);
    return *measure;
}

double TextMetrics::Width(const QString& text, double pointSize) {
    Measure& measure = For(pointSize);
    double width = 0;
    for (const QChar c : text) {
        // One shaped character has Qt measure the whole string at once, and the sum so far is
        // dropped.
        if (Shaped(c.unicode()))
            return ToMm(measure.metrics.horizontalAdvance(text));
        width += measure.Char(c.unicode());
    }
    return ToMm(width);
}

double TextMetrics::LineHeight(double pointSize) { return For(pointSize).line; }

double TextMetrics::TextHeight(const Cell& cell, std::string_view text) {
    if (text.empty())
        return 0;
    Measure& measure = For(cell.fontSize);
    // One line with padding above and below: e.g. a 4.2 mm line spacing gives 4.8 mm.
    const double line = measure.line + 2 * PaddingY;
    // The room left between the side paddings: a 30 mm cell leaves 29 mm.
    const double width = cell.width - 2 * PaddingX;
    // Most cells hold one short line: measured as it is read, without a
    // string of their own.
    double dots = 0;
    bool plain = true;
    // Decodes 1-, 2- and 3-byte UTF-8 sequences into UTF-16 units by hand; a 4-byte lead or a
    // sequence cut off at the end leaves the fast path.
    for (std::size_t i = 0; i < text.size() && plain;) {
        const auto b = static_cast<unsigned char>(text[i]);
        char16_t c = b;
        if (b < 0x80) {
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
            c = static_cast<char16_t>((b & 0x1F) << 6 | (text[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
            c = static_cast<char16_t>((b & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F));
            i += 3;
        } else {
            plain = false;
        }
        // Line breaks and shaped characters also send the text to Wrap.
        plain = plain && c != '\n' && c != '\r' && !Shaped(c);
        dots += measure.Char(c);
    }
    // One line that fits, e.g. 20 mm of text in 29 mm, needs no wrapping and no QString.
    if (plain && ToMm(dots) <= width)
        return line;
    const QStringList lines =
        Wrap(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), cell.fontSize, width);
    // The padded height of one line plus a bare line spacing for each further line: three lines at
    // 4.2 mm give 2 × 4.2 + 4.8 = 13.2 mm.
    return static_cast<double>(lines.size() - 1) * measure.line + line;
}

QStringList TextMetrics::Wrap(const QString& text, double pointSize, double width) {
    QStringList lines;
    if (text.isEmpty())
        return lines;
    const double space = Width(QStringLiteral(" "), pointSize);
    // CRs are removed so CR LF and LF both end a paragraph; an empty paragraph still yields an
    // empty line.
    for (const QString& paragraph : QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'))) {
        if (Width(paragraph, pointSize) <= width) {
            lines << paragraph;
            continue;
        }
        // Words are added while the line's width, theirs and a blank's
        // summed, fits.
        QString line;
        double used = 0;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const double needed = Width(word, pointSize);
            // The first word of a line never pays for a blank before it.
            if (!line.isEmpty() && used + space + needed <= width) {
                line += QLatin1Char(' ') + word;
                used += space + needed;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line.clear();
            used = 0;
            // A word that fits the width on its own starts the next line.
            if (needed <= width) {
                line = word;
                used = needed;
                continue;
            }
            // A word wider than the line goes character by character.
            for (const QChar c : word) {
                const double character = Width(QString(c), pointSize);
                // A line is never left empty: a single character wider than the width still takes
                // a line of its own.
                if (!line.isEmpty() && used + character > width) {
                    lines << line;
                    line.clear();
                    used = 0;
                }
                line += c;
                used += character;
            }
        }
        // The paragraph's last open line is added here, since the loop adds a line only when the
        // next word does not fit.
        lines << line;
    }
    return lines;
}

PreparedReport Prepare(const Report& report, Dataset& data, const QDateTime& now, const std::atomic<bool>* cancel,
                       std::atomic<int>* progress) {
    Layout layout(report, now);
    if (layout.DataBand() >= 0) {
        std::vector<int> fields;
        // Fields are looked up once per report in the data band's cell order, which is how Row
        // indexes them.
        for (const Cell& cell : report.bands[static_cast<std::size_t>(layout.DataBand())].cells)
            fields.push_back(cell.field.empty() ? -1 : data.fieldIndex(cell.field));
        while (data.next()) {
            // Checked after next(), so the row read when the stop is seen is not laid out.
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw Cancelled();
            layout.Row(data, fields);
            if (progress)
                progress->fetch_add(1, std::memory_order_relaxed);
        }
    }
    // With no data band no row is read, and only title, header and footer are laid out.
    return layout.Finish();
}

} // namespace platform::report
