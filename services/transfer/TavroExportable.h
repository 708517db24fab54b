#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stop_token>

// Progress of an export as a share from 0 to 1; answering true stops it.
using ShareProgress = std::function<bool(float share)>;

// An item that can write itself to a file. (`export` is a C++ keyword, hence exportTo.)
class TavroExportable {
public:
    virtual ~TavroExportable() = default;
    // A stop requested on `stop` ends the export at once, without waiting for
    // the next progress report to answer true.
    virtual QCoro::Task<> exportTo(QUrl url, ShareProgress progress, std::stop_token stop = {}) const = 0;
};
