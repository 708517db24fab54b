#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

// Progress of an export as a share from 0 to 1; answering true stops it.
using ShareProgress = std::function<bool(float share)>;

// An item that can write itself to a file. (`export` is a C++ keyword, hence exportTo.)
class TavroExportable {
public:
    virtual ~TavroExportable() = default;
    virtual QCoro::Task<> exportTo(QUrl url, ShareProgress progress) const = 0;
};
