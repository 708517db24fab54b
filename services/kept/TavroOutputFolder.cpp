#include "TavroOutputFolder.h"

#include "TavroBookmark.h"
#include "TavroBookmarkPlatform.h"
#include "TavroFileUtilities.h"
#include "TavroJson.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Whether a stored URL is a plain local path as this application stores one. A
// query or fragment is damage: a stray "?" would cut the path to a parent folder.
bool isPlainFolderURL(const QUrl& url)
{
    return url.isLocalFile() && !url.hasQuery() && !url.hasFragment() &&
           QFileInfo(url.toLocalFile()).isAbsolute();
}

// Whether bookmark data still stands for the folder it was made of. A folder
// replaced at its path (by another folder or a link to one) is not the one the
// user chose; data that no longer resolves says nothing either way.
bool isSameFolder(TavroBookmarkPlatform& platform, const QByteArray& data)
{
    try {
        return !platform.resolveBookmarkData(data, true).isStale;
    } catch (const std::exception&) {
        return true;
    }
}

// The folder that stored bytes stand for, with access started: first as a
// bookmark's JSON form, then, when that fails or access is refused, as raw
// bookmark data. A folder replaced since, or a damaged URL, gives none, so the
// user is asked again as for a missing folder.
std::optional<QUrl> decodeFolder(const QByteArray& bytes)
{
    const auto platform = TavroBookmarkPlatform::fileSystem();
    try {
        const auto bookmark = TavroBookmark::fromJson(TavroJson::parse(bytes));
        if (!isPlainFolderURL(bookmark->url()) || !isSameFolder(*platform, bookmark->bookmarkData()))
            return std::nullopt;
        if (bookmark->startAccessing())
            return bookmark->url();
    } catch (const std::exception&) {
    }
    QUrl resolved;
    try {
        const auto found = platform->resolveBookmarkData(bytes, true);
        if (found.isStale)
            return std::nullopt;
        resolved = found.url;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!isPlainFolderURL(resolved) || !platform->startAccessing(resolved))
        return std::nullopt;
    return resolved;
}

} // namespace

TavroOutputFolder::TavroOutputFolder(const QString& storageKey, const std::optional<QString>& legacyKey,
                                     TavroDefaults& defaults, QObject* parent)
    : QObject(parent), m_storageKey(storageKey), m_legacyKey(legacyKey), m_defaults(defaults)
{
    load();
}

void TavroOutputFolder::setUrl(const QUrl& url)
{
    assign(url.isEmpty() ? std::nullopt : std::optional<QUrl>(url));
}

void TavroOutputFolder::assign(const std::optional<QUrl>& url)
{
    if (m_url == url)
        return;
    m_url = url;
    save();
    Q_EMIT urlChanged();
}

void TavroOutputFolder::save()
{
    if (!m_url)
        return;
    QByteArray bytes;
    try {
        bytes = TavroJson::dump(TavroBookmark(*m_url).toJson());
    } catch (const std::exception&) {
        return;
    }
    m_defaults.setDataLater(bytes, m_storageKey);
}

void TavroOutputFolder::load()
{
    QStringList keys{m_storageKey};
    if (m_legacyKey)
        keys.append(*m_legacyKey);
    for (const QString& key : keys) {
        const std::optional<QByteArray> stored = m_defaults.data(key);
        if (!stored)
            continue;
        if (const std::optional<QUrl> folder = decodeFolder(*stored)) {
            assign(folder);
            return;
        }
    }
}

bool TavroOutputFolder::ensureExists()
{
    if (!m_url)
        return false;
    const QString path = m_url->toLocalFile();
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(path);
    return QFileInfo::exists(path);
}

std::optional<QUrl> TavroOutputFolder::makeOutputURL(const QString& name, const QString& ext) const
{
    if (!m_url)
        return std::nullopt;
    return TavroFileUtilities::uniqueFileURL(*m_url, name, ext);
}
