#pragma once

#include "TavroBookmark.h"
#include "TavroJson.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>

// One entry of the recent files: a bookmark of the file and when it was added.
// Copies share one bookmark, so access started through any copy counts for all.
// Reading `title()` or `url()` starts access to the file (once per bookmark).
// Equal when id, bookmark URL and date are equal. JSON form:
// {"id": UUID, "bookmark": {"bookmarkData", "url"}, "lastAccessed": seconds since 2001}.
struct TavroRecentItem {
    QUuid id;
    std::shared_ptr<TavroBookmark> bookmark;
    QDateTime lastAccessed;

    TavroRecentItem() = default;
    // A new entry for `url`, with a new id and dated now; made even when no
    // bookmark data can be made.
    explicit TavroRecentItem(const QUrl& url);
    TavroRecentItem(const QUuid& id, std::shared_ptr<TavroBookmark> bookmark, const QDateTime& lastAccessed);

    // The file name.
    QString title() const;
    QString subtitle() const { return {}; }
    // "Last accessed " and the date in the current locale's short date and time.
    QString detail() const;
    QUrl url() const;

    static TavroRecentItem fromJson(const TavroJson::Json& json);
    TavroJson::Json toJson() const;
    static QString typeName() { return QStringLiteral("TavroRecentItem"); }

    friend bool operator==(const TavroRecentItem& a, const TavroRecentItem& b);
};

size_t qHash(const TavroRecentItem& item, size_t seed = 0);
