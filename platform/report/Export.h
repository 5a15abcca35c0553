#pragma once
#include <QString>

#include <atomic>
#include <string>
#include <string_view>

namespace platform::report {

struct PreparedReport;

// What a PDF file says of itself.
struct PdfInfo {
    QString title;
    QString creator;
    QString author;
    QString subject;
    QString producer;
};

// The exports write the file whole or not at all: a failure or a stop leaves
// no file behind (and an earlier one of that name as it was). False when the
// file could not be written; Cancelled (Layout.h) when told to stop. Both
// run on any thread; progress, when given, counts pages or rows written.
bool ExportPdf(const PreparedReport& report, const QString& path, const PdfInfo& info,
               const std::atomic<bool>* cancel = nullptr, std::atomic<int>* progress = nullptr);

// The report's table as text: the header's titles once, then a line per
// row; fields separated by ";", UTF-8, lines ending in CR LF.
bool ExportCsv(const PreparedReport& report, const QString& path, const std::atomic<bool>* cancel = nullptr,
               std::atomic<int>* progress = nullptr);

// A field as the CSV export writes it: quoted, with its quotes doubled,
// when it holds a ";", a quote or a line break.
void AppendCsvField(std::string& line, std::string_view field);

} // namespace platform::report
