#pragma once

#include "TavroBookmarkPlatform.h"
#include "TavroDefaults.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Stateless file helpers: temporary and collision-free names, content-type
// checks, application-data folders and bookmarks kept directly in the user defaults.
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

// Gives the file at `from` the name `to` unless `to` is taken, in one step
// (renameat2 with RENAME_NOREPLACE; a hard link and an unlink where the file
// system lacks that). Where it has neither (FAT, exFAT, phones, some shares), a
// plain rename once `to` is seen to be free: a file made there in between is then
// replaced. Returns 0, EEXIST when `to` is taken (nothing changed), or another errno.
int moveWithoutReplacing(const QString& from, const QString& to);
// The hard-link way alone, for file systems without RENAME_NOREPLACE.
int moveByLink(const QString& from, const QString& to);

// The calls moveWithoutReplacing() makes, replaceable so tests can answer as a
// file system without them does. Each returns 0 or an errno; an empty one is the system's.
struct MoveCalls {
    std::function<int(const QString& from, const QString& to)> renameWithoutReplacing;
    std::function<int(const QString& from, const QString& to)> link;
};
void setMoveCalls(MoveCalls calls);

// Whether the file exists and its content type (a MIME type name) conforms to
// `contentType`; "audio/*" stands for any audio type.
bool isFile(const QUrl& url, const QString& contentType);

// <application data folder>/<name>, created when missing.
std::optional<QUrl> applicationSupportURL(const QString& name);

// Stores bookmark data of `url` under `key`; stores nothing when none can be made.
void saveBookmark(
    const QUrl& url, const QString& key, TavroDefaults& defaults = TavroDefaults::standard(),
    const std::shared_ptr<TavroBookmarkPlatform>& platform = TavroBookmarkPlatform::fileSystem());

// The URL of the bookmark stored under `key`, with access started (and never
// stopped). Absent when nothing is stored, when the data does not resolve (printed
// as "Failed to resolve bookmark: ...") or when access is refused. Stale data is
// replaced by fresh data.
std::optional<QUrl>
resolveBookmark(const QString& key, TavroDefaults& defaults = TavroDefaults::standard(),
                const std::shared_ptr<TavroBookmarkPlatform>& platform = TavroBookmarkPlatform::fileSystem());

} // namespace TavroFileUtilities
