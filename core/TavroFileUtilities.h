#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Stateless file helpers: temporary and collision-free names, content-type
// checks and application-data folders.
namespace TavroFileUtilities {

// <temp folder>/<UPPER-CASE UUID>.<ext> ("" gives no dot). Creates nothing.
QUrl tempFileURL(const QString& pathExtension);

// The first of "name.ext", "name 1.ext", "name 2.ext", ... in `folder` that no
// directory entry (file, folder or dangling link) takes and that is not in
// `excluding` (paths already handed out). Nothing is created or reserved.
// "/" and NUL in `name` become "_", and "." or ".." become "_", so the result
// always stays inside `folder`.
QUrl uniqueFileURL(const QUrl& folder, const QString& name, const QString& pathExtension,
                   const QSet<QString>& excluding = {});

// Whether the file exists and its content type (a MIME type name) conforms to
// `contentType`; "audio/*" stands for any audio type.
bool isFile(const QUrl& url, const QString& contentType);

// <application data folder>/<name>, created when missing.
std::optional<QUrl> applicationSupportURL(const QString& name);

} // namespace TavroFileUtilities
