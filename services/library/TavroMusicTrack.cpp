/*
 * Builds each track from its tags when it is constructed. A process-wide registry, guarded by a
 * mutex, maps ids to paths. The constructor registers the track and the destructor removes it, so
 * `pathFor` finds only live tracks, from any thread.
 */
#include "TavroMusicTrack.h"

#include "library/TavroMusicTags.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <atomic>

namespace {

// Pre-incremented on use, so the first id is 1 and 0 is never issued.
std::atomic<quint64> lastPersistentID{0};

struct Registry {
    QMutex mutex;
    QHash<quint64, QString> paths;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

} // namespace

TavroMusicTrack::TavroMusicTrack(const QString& path) : m_persistentID(++lastPersistentID), m_path(path)
{
    const TavroMusicTags::Tags tags = TavroMusicTags::read(path);
    // A title that is missing or blank after trimming falls back to the file's base name.
    m_title = tags.title.isEmpty() ? QFileInfo(path).completeBaseName() : tags.title;
    m_totalTime = tags.totalTime;
    m_hasArtwork = tags.hasArtwork;
    m_holdsAudio = tags.isAudio;
    QMutexLocker lock(&registry().mutex);
    registry().paths.insert(m_persistentID, m_path);
}

TavroMusicTrack::~TavroMusicTrack()
{
    QMutexLocker lock(&registry().mutex);
    registry().paths.remove(m_persistentID);
}

QByteArray TavroMusicTrack::artworkData() const
{
    // When the tag read found no picture, the file is not reopened.
    if (!m_hasArtwork)
        return {};
    return TavroMusicTags::artwork(m_path);
}

QString TavroMusicTrack::pathFor(quint64 persistentID)
{
    QMutexLocker lock(&registry().mutex);
    return registry().paths.value(persistentID);
}
