/*
 * Implements a recent-files entry: building it, its display text, reaching its file, and its JSON
 * round trip. `url()` starts access on the shared bookmark before reading its URL. Equality and
 * hashing read the URL through `bookmarkUrl`, which does not start access, so comparing or hashing
 * an entry never starts access. `fromJson` and `toJson` use the same three keys, and a bookmark
 * decoding error is reported under "bookmark".
 */
#include "TavroRecentItem.h"

#include "TavroPaths.h"

#include <QHash>
#include <QLocale>

namespace {

// The bookmark's URL without starting access.
QUrl bookmarkUrl(const TavroRecentItem& item)
{
    // A missing bookmark gives an empty QUrl, so two entries without bookmarks match on this part.
    return item.bookmark ? item.bookmark->url() : QUrl();
}

} // namespace

TavroRecentItem::TavroRecentItem(const QUrl& url)
    : id(QUuid::createUuid()), bookmark(std::make_shared<TavroBookmark>(url)),
      lastAccessed(QDateTime::currentDateTime())
{
}

TavroRecentItem::TavroRecentItem(const QUuid& id, std::shared_ptr<TavroBookmark> bookmark,
                                 const QDateTime& lastAccessed)
    : id(id), bookmark(std::move(bookmark)), lastAccessed(lastAccessed)
{
}

QString TavroRecentItem::title() const
{
    return TavroPaths::lastPathComponent(url());
}

QString TavroRecentItem::detail() const
{
    // Stored dates come back in UTC; the user reads local time.
    return QStringLiteral("Last accessed ") +
           QLocale().toString(lastAccessed.toLocalTime(), QLocale::ShortFormat);
}

QUrl TavroRecentItem::url() const
{
    if (!bookmark)
        return {};
    // Access is started before the URL is read; with no bookmark this is skipped and an empty URL
    // comes back.
    bookmark->startAccessing();
    return bookmark->url();
}

TavroRecentItem TavroRecentItem::fromJson(const TavroJson::Json& json)
{
    const auto id = TavroJson::field<QUuid>(json, "id");
    std::shared_ptr<TavroBookmark> bookmark;
    try {
        bookmark = TavroBookmark::fromJson(TavroJson::member(json, "bookmark"));
    } catch (const TavroJson::DecodingError& e) {
        // Nesting puts "bookmark" in the error's path, so the failure names the member that broke
        // and not just the top level.
        throw e.nested(QStringLiteral("bookmark"));
    }
    const auto lastAccessed = TavroJson::field<QDateTime>(json, "lastAccessed");
    return TavroRecentItem(id, std::move(bookmark), lastAccessed);
}

TavroJson::Json TavroRecentItem::toJson() const
{
    TavroJson::Json json;
    json["id"] = id;
    json["bookmark"] = bookmark ? bookmark->toJson() : TavroJson::Json();
    json["lastAccessed"] = TavroJson::fromDate(lastAccessed);
    return json;
}

bool operator==(const TavroRecentItem& a, const TavroRecentItem& b)
{
    // Bookmarks are compared by URL, not by pointer, so two entries holding separate bookmark
    // objects for the same URL are still equal.
    return a.id == b.id && bookmarkUrl(a) == bookmarkUrl(b) && a.lastAccessed == b.lastAccessed;
}

size_t qHash(const TavroRecentItem& item, size_t seed)
{
    // The hash uses the same three parts as `==`, so equal entries hash alike; the date enters as
    // milliseconds since the epoch.
    return qHashMulti(seed, item.id, bookmarkUrl(item), item.lastAccessed.toMSecsSinceEpoch());
}
