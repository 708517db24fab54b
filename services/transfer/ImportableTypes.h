#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One kind of file the Add panel accepts.
struct ImportableType {
    QString label;    // what the type was formed from: a MIME name or ".ext"
    QString mimeName; // the MIME type, "application/octet-stream" for an extension the database doesn't know
    QStringList globs;

    friend bool operator==(const ImportableType&, const ImportableType&) = default;
};

// Named as part of the engine's interface (FFMpegService::supportedContentTypes,
// like FFMpegService::runTool), but kept beside the importer that uses them: they
// come from the MIME database and run no tool, so they need nothing of engine/.
namespace FFMpegService {

// The importable content types in their fixed order, built once; a type the
// MIME database cannot form is left out. The general audio type takes in no
// playlists (.m3u, .m3u8, .pls and the like).
const QList<ImportableType>& supportedContentTypes();

// Open-panel name filters: one "Audio files (...)" entry with every glob in lower
// and upper case (the panels match patterns case-sensitively).
QStringList nameFilters();

// The file is a playlist by its name (.m3u, .m3u8, .pls and the like): a list of
// sound files that holds none itself.
bool isPlaylist(const QString& fileName);

} // namespace FFMpegService
