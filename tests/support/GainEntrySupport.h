#pragma once

// Header only: it needs gain_app, which the support library does not link but
// every test that includes this does.

#include "GainConfig.h"
#include "GainItem.h"
#include "KitFakes.h"
#include "MediaInfoSupport.h"
#include "TavroMediaInfo.h"

#include <QFile>
#include <QString>
#include <QUrl>

namespace TestSupport {

// An entry of the window's list as the view tests show it: a small source file
// at `path` (written unless it is there), a pcmTrack() with a cover when asked,
// measured at RMS -23.4 dB and peak -3.06 dB, with the given settings. A null
// `title` leaves the display title to the file's name.
inline GainItem viewEntry(const QString& path, const GainConfig& config, const QString& title = {},
                          bool cover = false)
{
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.write("source audio");
        file.close();
    }
    TavroMediaInfo info = pcmTrack();
    if (cover)
        info.artwork = coverPng(QColor("#f28c28"), QColor("#7b2cbf"));
    TavroVolumeMeasure measure;
    measure.mean = -23.4f;
    measure.max = -3.06f;
    GainItem item(QUrl::fromLocalFile(path), info, measure, config);
    if (!title.isNull())
        item.displayTitle = title;
    return item;
}

} // namespace TestSupport
