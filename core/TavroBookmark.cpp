/*
 * Builds bookmarks over a TavroBookmarkPlatform. The public constructor asks the platform for
 * fresh data, while fromBookmarkData and fromJson turn stored data back into a URL and keep that
 * data unless it resolves stale. startAccessing and stopAccessing pair up through m_isAccessing,
 * so the platform sees at most one stop for each successful start.
 */
#include "TavroBookmark.h"

#include <QHash>

TavroBookmark::TavroBookmark(const QUrl& url, std::shared_ptr<TavroBookmarkPlatform> platform)
    : TavroBookmark(url, platform->createBookmarkData(url), platform)
{
}

TavroBookmark::TavroBookmark(const QUrl& url, const QByteArray& bookmarkData,
                             std::shared_ptr<TavroBookmarkPlatform> platform)
    : m_url(url), m_bookmarkData(bookmarkData), m_platform(std::move(platform))
{
}

std::shared_ptr<TavroBookmark>
TavroBookmark::fromBookmarkData(const QByteArray& data, std::shared_ptr<TavroBookmarkPlatform> platform)
{
    TavroBookmarkPlatform::Resolved resolved;
    try {
        // The scoped resolve is tried first; the unscoped one runs only if this throws.
        resolved = platform->resolveBookmarkData(data, true);
    } catch (const std::exception&) {
        try {
            // Data that resolves only unscoped keeps its URL but is neither checked for staleness
            // nor refreshed.
            const QUrl url = platform->resolveBookmarkData(data, false).url;
            return std::shared_ptr<TavroBookmark>(new TavroBookmark(url, data, platform));
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    QByteArray current = data;
    if (resolved.isStale) {
        const QByteArray fresh = platform->createBookmarkData(resolved.url);
        // Empty fresh data means none could be made, so the stale data is kept rather than lost.
        if (!fresh.isEmpty())
            current = fresh;
    }
    return std::shared_ptr<TavroBookmark>(new TavroBookmark(resolved.url, current, platform));
}

std::shared_ptr<TavroBookmark> TavroBookmark::fromJson(const TavroJson::Json& json,
                                                       std::shared_ptr<TavroBookmarkPlatform> platform)
{
    // A throw here is not caught: a missing or malformed "bookmarkData" ends the decoding.
    const QByteArray data = TavroJson::field<QByteArray>(json, "bookmarkData");
    try {
        const QUrl url = platform->resolveBookmarkData(data, true).url;
        return std::shared_ptr<TavroBookmark>(new TavroBookmark(url, data, platform));
    } catch (const std::exception&) {
    }
    std::optional<QUrl> stored;
    try {
        // A malformed "url" counts the same as a missing one.
        stored = TavroJson::optionalField<QUrl>(json, "url");
    } catch (const std::exception&) {
    }
    if (stored)
        return std::shared_ptr<TavroBookmark>(new TavroBookmark(*stored, data, platform));
    throw TavroJson::DecodingError(TavroJson::DecodingError::Kind::dataCorrupted,
                                   {QStringLiteral("bookmarkData")},
                                   QStringLiteral("Failed to resolve bookmark"));
}

TavroJson::Json TavroBookmark::toJson() const
{
    TavroJson::Json json;
    json["bookmarkData"] = m_bookmarkData;
    json["url"] = m_url;
    return json;
}

bool TavroBookmark::startAccessing()
{
    if (m_isAccessing)
        return true;
    // A refused start leaves m_isAccessing false, so the next call asks the platform again.
    m_isAccessing = m_platform->startAccessing(m_url);
    return m_isAccessing;
}

void TavroBookmark::stopAccessing()
{
    if (!m_isAccessing)
        return;
    m_platform->stopAccessing(m_url);
    m_isAccessing = false;
}

size_t qHash(const TavroBookmark& bookmark, size_t seed)
{
    // Hashes the URL only, matching operator==, so bookmarks of one URL act as one key in a QHash
    // or QSet.
    return qHash(bookmark.url(), seed);
}
