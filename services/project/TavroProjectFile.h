#pragma once

#include "project/TavroAnyProject.h"

#include <QCoreApplication>
#include <QUrl>

#include <memory>

// Project files on disk: the JSON form of a TavroAnyProject, read whole and
// written whole. A failed write leaves the file that was there as it was.
class TavroProjectFile {
    Q_DECLARE_TR_FUNCTIONS(TavroProjectFile)

public:
    // Throws PlatformError when the file cannot be read, and what the JSON
    // reader or `factory` throws when it does not decode.
    static std::shared_ptr<TavroAnyProject> read(const QUrl& url, const TavroProjectFactory& factory);
    // Throws PlatformError, with the system's reason, when the file cannot be
    // written; the old file then stays.
    static void write(const QUrl& url, const TavroAnyProject& project);
};
