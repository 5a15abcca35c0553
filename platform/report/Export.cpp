/*
 * Writes a laid-out report to a file as PDF or CSV through QSaveFile, so the earlier file is
 * replaced only by Commit after every write succeeded. A failure cancels the save and returns
 * false; a stop cancels it and throws Cancelled. The PDF path scales the painter from the layout's
 * fixed resolution to the writer's and paints each prepared page with PaintPage. The CSV path
 * keeps only the first header band and every master-data band, orders each band's cells by their
 * left edge, and writes buffered text in chunks, checking for a stop before each write.
 */
#include "platform/report/Export.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/report/Layout.h"
#include "platform/report/Paint.h"

namespace platform::report {

namespace {

// 65536 bytes gathered before a write; a page's bands are added whole, so a chunk can run past it.
constexpr std::size_t CsvChunk = 1 << 16;

// A null flag means never stopped; the relaxed load reads only the flag itself.
bool Stopped(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The file in place of the earlier one, when all of it reached the disk.
// QSaveFile's commit writes out the block it still holds but does not see
// that write fail (a full disk), and would put a cut file in place.
bool Commit(QSaveFile& file) {
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The author, subject and producer have no setter of their own in the PDF
// writer: they go into the document's XMP metadata, with the title and the
// creator again.
QByteArray Xmp(const PdfInfo& info) {
    // Each value is HTML-escaped so a "<" or "&" in a title cannot break the XML around it.
    const auto e = [](const QString& text) { return text.toHtmlEscaped(); };
    const QString xmp =
        QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
                       "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
                       "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%3</rdf:li></rdf:Alt></dc:description>\n"
                       "<pdf:Producer>%4</pdf:Producer>\n"
                       "<xmp:CreatorTool>%5</xmp:CreatorTool>\n"
                       "</rdf:Description>\n"
                       "</rdf:RDF>\n"
                       "</x:xmpmeta>\n"
                       "<?xpacket end=\"w\"?>")
            .arg(e(info.title), e(info.author), e(info.subject), e(info.producer), e(info.creator));
    return xmp.toUtf8();
}

// The cells of a band from left to right.
std::vector<std::size_t> LeftToRight(const Band& band) {
    std::vector<std::size_t> order(band.cells.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices 0..n-1 ordered by left edge; stable, so cells at the same left keep their definition
    // order. E.g. lefts {50, 10, 50} give {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return band.cells[a].left < band.cells[b].left; });
    return order;
}

} // namespace

void AppendCsvField(std::string& line, std::string_view field) {
    // Only these four characters force quoting; any other field is appended as it is. E.g. a"b
    // becomes "a""b".
    if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (char c : field) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

bool ExportPdf(const PreparedReport& report, const QString& path, const PdfInfo& info,
               const std::atomic<bool>* cancel, std::atomic<int>* progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool stopped = false;
    {
        // Scoped so the writer and painter finish the PDF into the file before it is cancelled or
        // committed below.
        QPdfWriter writer(&file);
        writer.setTitle(info.title);
        writer.setCreator(info.creator);
        writer.setDocumentXmpMetadata(Xmp(info));
        // The newest this writer makes.
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        const PageSetup& page = report.definition.page;
        writer.setPageLayout(QPageLayout(page.size, page.orientation, QMarginsF()));
        QPainter painter;
        // When the painter cannot begin, the save is cancelled so no partial file is kept.
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return false;
        }
        TextMetrics metrics;
        // Layout coordinates are dots at 720 per inch; a writer at 1440 dpi gets a scale of 2 on
        // both axes.
        painter.scale(writer.resolution() / double(TextMetrics::Resolution), writer.resolution() / double(TextMetrics::Resolution));
        for (int i = 0; i < static_cast<int>(report.pages.size()); ++i) {
            // Checked before each page, so a stop takes effect between pages, never in the middle
            // of one.
            stopped = Stopped(cancel);
            if (stopped)
                break;
            // The writer starts with one page; each later page needs newPage.
            if (i > 0)
                writer.newPage();
            PaintPage(report, i, painter, metrics);
            if (progress)
                progress->fetch_add(1, std::memory_order_relaxed);
        }
        painter.end();
    }
    // Thrown only after the writer and painter are destroyed, so nothing reaches the file after it
    // is cancelled.
    if (stopped) {
        file.cancelWriting();
        throw Cancelled();
    }
    return Commit(file);
}

bool ExportCsv(const PreparedReport& report, const QString& path, const std::atomic<bool>* cancel,
               std::atomic<int>* progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::vector<Band>& bands = report.definition.bands;
    // Left-to-right cell orders per band index, worked out once rather than for every placed band.
    std::vector<std::vector<std::size_t>> order;
    for (const Band& band : bands)
        order.push_back(LeftToRight(band));
    std::string text;
    bool header = false;
    for (const PreparedPage& page : report.pages) {
        for (const PlacedBand& placed : page.bands) {
            const BandKind kind = bands[static_cast<std::size_t>(placed.band)].kind;
            // A band is kept when it is master data, or a header before anything was kept: header
            // turns true on the first kept band of either kind, so headers repeated on later pages
            // are skipped.
            if (kind != BandKind::MasterData && (kind != BandKind::Header || header))
                continue;
            header = true;
            const std::vector<std::size_t>& cells = order[static_cast<std::size_t>(placed.band)];
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (i > 0)
                    text += ';';
                // placed.texts is in definition order; cells[i] maps the left-to-right position
                // back to that index.
                AppendCsvField(text, placed.texts[cells[i]]);
            }
            text += "\r\n";
            // Progress counts data rows only, not the header line.
            if (kind == BandKind::MasterData && progress)
                progress->fetch_add(1, std::memory_order_relaxed);
        }
        // Written when the buffer reaches CsvChunk or at the last page, so all text is on disk
        // before Commit; with no pages nothing is written and an empty file is committed.
        if (text.size() >= CsvChunk || &page == &report.pages.back()) {
            if (Stopped(cancel)) {
                file.cancelWriting();
                throw Cancelled();
            }
            // A short write is a failure like any other: the save is cancelled.
            if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
                file.cancelWriting();
                return false;
            }
            text.clear();
        }
    }
    return Commit(file);
}

} // namespace platform::report
