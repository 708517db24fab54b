/*
 * Loads and saves the plain-text log export: read() decodes a whole file as UTF-8 into a document
 * or returns a message, and write() hands the UTF-8 bytes to TavroFileWriter.
 */
#include "LogDocument.h"

#include "TavroFileWriter.h"

#include <QFile>
#include <QFileInfo>

LogDocument::ReadResult LogDocument::read(const QString& path)
{
    const QFileInfo info(path);
    // A missing path or a directory gets this format message rather than the error from opening.
    if (!info.isFile())
        return {std::nullopt,
                QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because it isn\u2019t in the "
                               "correct format.")
                    .arg(info.fileName())};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // fromUtf8 replaces every malformed sequence with U+FFFD and never fails.
    return {LogDocument{QString::fromUtf8(file.readAll())}, {}};
}

bool LogDocument::write(const QString& path, QString* error) const
{
    return TavroFileWriter::writeAll(path, data(), error);
}
