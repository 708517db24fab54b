#include "TavroOutputFolder.h"

#include "TavroBookmark.h"
#include "TavroBookmarkPlatform.h"
#include "TavroFileUtilities.h"
#include "TavroJson.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folder that stored bytes stand for, with access started: first as a
// bookmark's JSON form, then, when that fails or access is refused, as raw
// bookmark data. Stale raw data is used as it is; the save after loading renews it.
std::optional<QUrl> decodeFolder(const QByteArray& bytes)
{
    try {
        const auto bookmark = TavroBookmark::fromJson(TavroJson::parse(bytes));
        if (bookmark->startAccessing())
            return bookmark->url();
    } catch (const std::exception&) {
    }
    const auto platform = TavroBookmarkPlatform::fileSystem();
    QUrl resolved;
    try {
        resolved = platform->resolveBookmarkData(bytes, true).url;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!platform->startAccessing(resolved))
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
