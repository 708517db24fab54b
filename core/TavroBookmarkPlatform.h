#pragma once

#include "TavroError.h"

#include <QByteArray>
#include <QUrl>

#include <memory>

// What bookmarks rest on: making bookmark data for a file or folder, turning the
// data back into a URL, and starting or stopping access. The file system's
// version records the canonical path with the device and inode, so a file that
// was replaced at its path resolves as stale; a moved file is not followed.
// Tests hand bookmarks their own version.
class TavroBookmarkPlatform {
public:
    struct Resolved {
        QUrl url;
        bool isStale = false;
    };

    virtual ~TavroBookmarkPlatform() = default;

    // Bookmark data of a local file or folder; empty when none can be made.
    virtual QByteArray createBookmarkData(const QUrl& url) = 0;
    // The URL the data stands for. Throws PlatformError when the data is not
    // bookmark data or its file is gone. The file system ignores `securityScope`.
    virtual Resolved resolveBookmarkData(const QByteArray& data, bool securityScope) = 0;
    // Whether the path exists and is readable (a folder also enterable).
    virtual bool startAccessing(const QUrl& url) = 0;
    virtual void stopAccessing(const QUrl& url) = 0;

    // The file system's version, shared by the process.
    static std::shared_ptr<TavroBookmarkPlatform> fileSystem();
};
