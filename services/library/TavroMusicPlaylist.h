#pragma once

#include "library/TavroMusicTrack.h"

#include <QList>
#include <QString>

#include <memory>

// A playlist of the local music library: an .m3u or .m3u8 file, named by its
// base name, with the tracks its entries resolve to, in its order.
struct TavroMusicPlaylist {
    QString name;
    QList<TavroMusicTrackPtr> items;
};

using TavroMusicPlaylistPtr = std::shared_ptr<const TavroMusicPlaylist>;
