#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// What poppler's tools read from a PDF file: its text in reading order, and
// its XMP metadata. Empty when the tool fails.
inline QString PopplerOutput(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

inline QString PdfText(const QString& path) {
    return PopplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

inline QString PdfMetadata(const QString& path) {
    return PopplerOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
}

inline QString PdfInfoText(const QString& path) { return PopplerOutput(QStringLiteral("pdfinfo"), {path}); }
