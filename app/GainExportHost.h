#pragma once

#include "GainItem.h"
#include "TavroList.h"

#include <QUrl>

#include <memory>
#include <optional>

class QObject;
class TavroPartialFileLedger;
class TavroResourceProvider;

// What a row and its export need of the window: the list, the slot pool, where
// an export is written, the ledger of files being written, and showing an
// output. The window's view model serves it, so the rows never reach up to it.
// Main thread only.
class GainExportHost {
public:
    // The object whose end ends the host; rows are its children.
    virtual QObject* hostObject() = 0;
    virtual TavroList<GainItem>& mediaList() = 0;
    virtual TavroListObject* mediaListObject() const = 0;
    virtual std::shared_ptr<TavroResourceProvider> resourceProvider() const = 0;
    virtual std::shared_ptr<TavroPartialFileLedger> partialFiles() const = 0;
    // Whether a finished export replaces its source (read at the start).
    virtual bool replaceOriginalFile() const = 0;
    // Reserves where the item's export goes (its destination: the file replaced,
    // or its name in the output folder), until releaseOutput(); none when there
    // is nowhere to write.
    virtual std::optional<QUrl> outputURL(const GainItem& item) = 0;
    virtual void releaseOutput(const QUrl& url) = 0;
    // The output name `taken` was found taken when the finished file was to get
    // it: the next free name for the item in the same folder, reserved in its
    // place (`taken` is released).
    virtual QUrl nextFreeOutputURL(const GainItem& item, const QUrl& taken) = 0;
    enum class Output { file, folder };
    // Shows an output file or the output folder in the file manager; when
    // nothing on this desktop can, the alert tells where it is.
    virtual void revealOutput(const QUrl& url, Output kind) = 0;

protected:
    ~GainExportHost() = default;
};
