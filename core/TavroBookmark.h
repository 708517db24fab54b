#pragma once

#include "TavroBookmarkPlatform.h"
#include "TavroJson.h"

#include <QByteArray>
#include <QUrl>

#include <memory>

// A file or folder URL with the bookmark data that keeps it reachable across
// launches, and whether access to it has been started. Shared by reference
// (std::shared_ptr); equal and hashed by URL alone. Its JSON form is
// {"bookmarkData": Base64, "url": text}; access state is not stored.
class TavroBookmark {
public:
    // Makes the bookmark data now; when that fails the data stays empty.
    explicit TavroBookmark(const QUrl& url, std::shared_ptr<TavroBookmarkPlatform> platform =
                                                TavroBookmarkPlatform::fileSystem());
    virtual ~TavroBookmark() = default;
    TavroBookmark(const TavroBookmark&) = delete;
    TavroBookmark& operator=(const TavroBookmark&) = delete;

    // The bookmark of stored data; null when the data does not resolve. Stale
    // data is replaced by fresh data of the resolved URL.
    static std::shared_ptr<TavroBookmark>
    fromBookmarkData(const QByteArray& data,
                     std::shared_ptr<TavroBookmarkPlatform> platform = TavroBookmarkPlatform::fileSystem());

    // Resolves "bookmarkData", falling back to "url" when it does not resolve.
    // Throws TavroJson::DecodingError when "bookmarkData" is missing or malformed,
    // or when neither resolves ("Failed to resolve bookmark").
    static std::shared_ptr<TavroBookmark>
    fromJson(const TavroJson::Json& json,
             std::shared_ptr<TavroBookmarkPlatform> platform = TavroBookmarkPlatform::fileSystem());
    virtual TavroJson::Json toJson() const;

    QUrl url() const { return m_url; }
    QByteArray bookmarkData() const { return m_bookmarkData; }
    bool isAccessing() const { return m_isAccessing; }

    // Asks the platform once; later calls answer true without asking again.
    // Access is never stopped by destroying the bookmark.
    virtual bool startAccessing();
    virtual void stopAccessing();

    friend bool operator==(const TavroBookmark& a, const TavroBookmark& b) { return a.m_url == b.m_url; }

protected:
    TavroBookmark(const QUrl& url, const QByteArray& bookmarkData,
                  std::shared_ptr<TavroBookmarkPlatform> platform);

private:
    QUrl m_url;
    QByteArray m_bookmarkData;
    bool m_isAccessing = false;
    std::shared_ptr<TavroBookmarkPlatform> m_platform;
};

size_t qHash(const TavroBookmark& bookmark, size_t seed = 0);
