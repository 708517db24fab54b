#pragma once

#include <QTemporaryDir>

namespace Bench {

// A temporary folder in place of the user's home: from its making on, the
// application's settings, data, caches and music folder lie in it, so a bench
// neither reads nor changes the user's. Made before the application object.
class ThrowAwayHome : public QTemporaryDir {
public:
    ThrowAwayHome()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR"})
            qputenv(name, path().toUtf8() + '/' + name);
    }
};

} // namespace Bench
