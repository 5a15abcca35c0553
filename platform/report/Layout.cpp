#include "platform/report/Layout.h"

#include <QFontMetricsF>

#include <algorithm>

namespace platform::report {

namespace {

constexpr int Resolution = TextMetrics::Resolution;
constexpr double MmPerInch = 25.4;

double ToMm(double dots) { return dots * MmPerInch / Resolution; }

QString Replace(QString text, const char* expression, const QString& value) {
    return text.replace(QLatin1String(expression), value);
}

// Lays the bands out page by page.
class Layout {
public:
    Layout(const Report& report, const QDateTime& now) : report_(report), now_(now) {
        prepared_.definition = report;
        for (std::size_t i = 0; i < report.bands.size(); ++i) {
            const Band& band = report.bands[i];
            int& slot = band.kind == BandKind::Title        ? title_
                        : band.kind == BandKind::Header     ? header_
                        : band.kind == BandKind::MasterData ? data_
                                                            : footer_;
            if (slot < 0)
                slot = static_cast<int>(i);
        }
        const QSizeF paper = report.page.paper();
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
        const int line = ++prepared_.rows;
        std::vector<std::string> texts = Texts(data_, line, 0);
        const std::vector<Cell>& cells = report_.bands[static_cast<std::size_t>(data_)].cells;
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
        prepared_.pages.back().bands.push_back({data_, y_, height, std::move(texts)});
        y_ += height;
        ++rowsOnPage_;
    }

    PreparedReport Finish() {
        EndPage();
        return std::move(prepared_);
    }

    int DataBand() const { return data_; }

private:
    void NewPage() {
        prepared_.pages.emplace_back();
        y_ = 0;
        rowsOnPage_ = 0;
    }

    void EndPage() {
        if (footer_ < 0)
            return;
        std::vector<std::string> texts = Texts(footer_, 0, static_cast<int>(prepared_.pages.size()));
        const double height = Height(footer_, texts);
        prepared_.pages.back().bands.push_back({footer_, bottom_, height, std::move(texts)});
    }

    void Place(int band, int line) {
        std::vector<std::string> texts = Texts(band, line, static_cast<int>(prepared_.pages.size()));
        const double height = Height(band, texts);
        prepared_.pages.back().bands.push_back({band, y_, height, std::move(texts)});
        y_ += height;
    }

    std::vector<std::string> Texts(int band, int line, int page) const {
        std::vector<std::string> texts;
        for (const Cell& cell : report_.bands[static_cast<std::size_t>(band)].cells) {
            if (!cell.expressions || cell.text.find('[') == std::string::npos) {
                texts.push_back(cell.text);
                continue;
            }
            QString text = QString::fromStdString(cell.text);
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
        double height = b.height;
        for (std::size_t i = 0; i < b.cells.size(); ++i) {
            const Cell& cell = b.cells[i];
            const double text = texts[i].empty() ? 0 : metrics_.TextHeight(cell, QString::fromStdString(texts[i]));
            height = std::max(height, cell.top + std::max(cell.height, text));
        }
        return height;
    }

    const Report& report_;
    QDateTime now_;
    TextMetrics metrics_;
    PreparedReport prepared_;
    int title_ = -1, header_ = -1, data_ = -1, footer_ = -1;
    double bottom_ = 0; // where the data area ends, below the top margin
    double y_ = 0;
    int rowsOnPage_ = 0;
};

} // namespace

QSizeF PageSetup::paper() const {
    const QSizeF portrait = size.size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

TextMetrics::TextMetrics() : device_(1, 1, QImage::Format_RGB32) {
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

const QFontMetricsF& TextMetrics::Metrics(double pointSize) {
    std::unique_ptr<QFontMetricsF>& metrics = metrics_[pointSize];
    if (!metrics)
        metrics = std::make_unique<QFontMetricsF>(Font(pointSize), &device_);
    return *metrics;
}

double TextMetrics::Width(const QFontMetricsF& metrics, const QString& text) const {
    return ToMm(metrics.horizontalAdvance(text));
}

double TextMetrics::LineHeight(double pointSize) { return ToMm(Metrics(pointSize).lineSpacing()); }

double TextMetrics::TextHeight(const Cell& cell, const QString& text) {
    const qsizetype lines = Wrap(text, cell.fontSize, cell.width - 2 * PaddingX).size();
    return lines == 0 ? 0 : static_cast<double>(lines) * LineHeight(cell.fontSize) + 2 * PaddingY;
}

QStringList TextMetrics::Wrap(const QString& text, double pointSize, double width) {
    QStringList lines;
    if (text.isEmpty())
        return lines;
    const QFontMetricsF& metrics = Metrics(pointSize);
    const auto fits = [&](const QString& part) { return Width(metrics, part) <= width; };
    for (const QString& paragraph : QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'))) {
        if (fits(paragraph)) {
            lines << paragraph;
            continue;
        }
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = word;
            // A word wider than the line goes character by character.
            while (line.size() > 1 && !fits(line)) {
                qsizetype cut = line.size() - 1;
                while (cut > 1 && !fits(line.left(cut)))
                    --cut;
                lines << line.left(cut);
                line = line.mid(cut);
            }
        }
        lines << line;
    }
    return lines;
}

PreparedReport Prepare(const Report& report, Dataset& data, const QDateTime& now, const std::atomic<bool>* cancel,
                       std::atomic<int>* progress) {
    Layout layout(report, now);
    if (layout.DataBand() >= 0) {
        std::vector<int> fields;
        for (const Cell& cell : report.bands[static_cast<std::size_t>(layout.DataBand())].cells)
            fields.push_back(cell.field.empty() ? -1 : data.fieldIndex(cell.field));
        while (data.next()) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw Cancelled();
            layout.Row(data, fields);
            if (progress)
                progress->fetch_add(1, std::memory_order_relaxed);
        }
    }
    return layout.Finish();
}

} // namespace platform::report
