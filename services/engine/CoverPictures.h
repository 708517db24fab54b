#pragma once

#include "media/TavroMediaInfo.h"

#include <QString>
#include <QUrl>

// The cover pictures of a file that ffmpeg cannot carry into a rewritten copy:
// its Ogg muxer writes no picture comment and its WAV muxer no ID3 tag. They
// are written into the finished copy afterwards, with TagLib.
namespace CoverPictures {

// Whether a cover of the source is written into `output` (by extension) after
// the tool: Ogg (Vorbis, Opus, FLAC, Speex) through its picture comments, WAV
// through its ID3 tag.
bool writtenAfterTool(const QUrl& output);
// Whether `output` keeps the cover of a source described by `source`: it has
// none, ffmpeg writes it, or it is written afterwards from a source whose
// container (as probed) TagLib reads the pictures of.
bool keepsCover(const TavroMediaInfo& source, const QUrl& output);
// Writes every cover picture of `sourcePath` into `outputPath`, in their order,
// with their type, description and image bytes, when writtenAfterTool of the
// output. `source` is what the probe found in the source; its container decides
// how the pictures are read. Throws PlatformError with what went wrong ("could
// not be read", when the probe saw a picture that TagLib cannot read; "could not
// be written into the new file").
void carryCover(const QString& sourcePath, const TavroMediaInfo& source, const QString& outputPath);

} // namespace CoverPictures
