#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A log export: plain text, written as UTF-8 without a byte-order mark.
struct LogDocument {
    QString text;

    struct ReadResult;
    // Malformed UTF-8 becomes U+FFFD; only a path that is no readable regular file fails.
    static ReadResult read(const QString& path);

    QByteArray data() const { return text.toUtf8(); }
    // Replaces `path` in one step, so a failed write leaves any former file whole.
    // False, with the reason in `error`, when the file could not be written.
    bool write(const QString& path, QString* error = nullptr) const;
};

// The document of a file, or the reason it cannot be one.
struct LogDocument::ReadResult {
    std::optional<LogDocument> document;
    QString error;
};
