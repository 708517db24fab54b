/*
 * Reads what the library needs from audio files through TagLib. `read` opens a file with its audio
 * properties and accepts it as audio only when a positive length or sample rate is found; it then
 * takes the title and length, and checks whether a picture exists. `artwork` reopens the file
 * without properties and returns the picture's bytes. `pictureOf` picks the picture store that
 * fits the concrete TagLib file type. Its helpers prefer a front cover and otherwise fall back to
 * the first non-empty picture.
 */
#include "TavroMusicTags.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace TavroMusicTags {
namespace {

TagLib::FileRef openFile(const QString& path, bool readProperties)
{
    // The path is converted to the local 8-bit file name TagLib opens; audio properties, when
    // asked for, are read at average accuracy.
    return TagLib::FileRef(QFile::encodeName(path).constData(), readProperties,
                           TagLib::AudioProperties::Average);
}

TagLib::ByteVector fromId3v2(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    TagLib::ByteVector first;
    // Empty pictures are skipped, a front cover returns at once, and the first other picture is
    // kept as the fallback; for example, back then front gives front, while back then other gives
    // back.
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture || picture->picture().isEmpty())
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture->picture();
        if (first.isEmpty())
            first = picture->picture();
    }
    return first;
}

TagLib::ByteVector fromPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    TagLib::ByteVector first;
    for (TagLib::FLAC::Picture* picture : pictures) {
        // Null entries are skipped as well as empty ones; the front-cover rule is the same as for
        // ID3v2.
        if (!picture || picture->data().isEmpty())
            continue;
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
        if (first.isEmpty())
            first = picture->data();
    }
    return first;
}

TagLib::ByteVector fromXiph(TagLib::Ogg::XiphComment* comment)
{
    return comment ? fromPictures(comment->pictureList()) : TagLib::ByteVector();
}

TagLib::ByteVector pictureOf(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() ? fromId3v2(mpeg->ID3v2Tag()) : TagLib::ByteVector();
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? fromId3v2(wav->ID3v2Tag()) : TagLib::ByteVector();
    // For AIFF, `tag()` is the file's ID3v2 tag, read only when `hasID3v2Tag` reports one.
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->hasID3v2Tag() ? fromId3v2(aiff->tag()) : TagLib::ByteVector();
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        const TagLib::ByteVector picture = fromPictures(flac->pictureList());
        // Native FLAC picture blocks win; the Xiph comment's pictures are looked at only when the
        // blocks give nothing and a comment exists.
        if (!picture.isEmpty() || !flac->hasXiphComment())
            return picture;
        return fromXiph(flac->xiphComment());
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (!mp4->hasMP4Tag())
            return {};
        const TagLib::MP4::CoverArtList covers = mp4->tag()->item("covr").toCoverArtList();
        // MP4 takes the first "covr" item whatever its kind, since MP4 cover items carry no
        // front-cover type.
        return covers.isEmpty() ? TagLib::ByteVector() : covers.front().data();
    }
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return fromXiph(vorbis->tag());
    if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return fromXiph(opus->tag());
    if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(file))
        return fromXiph(oggFlac->tag());
    // Any other file type reports no picture.
    return {};
}

} // namespace

Tags read(const QString& path)
{
    Tags tags;
    const TagLib::FileRef file = openFile(path, true);
    if (file.isNull())
        return tags;
    const TagLib::AudioProperties* properties = file.audioProperties();
    // A file counts as audio when either the length or the sample rate is positive; for example,
    // length 0 with a rate of 44100 passes, while 0 and 0 returns the default tags with `isAudio`
    // false.
    if (!properties || (properties->lengthInMilliseconds() <= 0 && properties->sampleRate() <= 0))
        return tags;
    tags.isAudio = true;
    if (const TagLib::Tag* tag = file.tag())
        tags.title = QString::fromStdWString(tag->title().toWString()).trimmed();
    // A negative length is clamped to 0, which the header defines as unknown.
    tags.totalTime = qMax(0, properties->lengthInMilliseconds());
    // The picture bytes are read here only to test that they exist; they are not kept.
    tags.hasArtwork = !pictureOf(file.file()).isEmpty();
    return tags;
}

QByteArray artwork(const QString& path)
{
    const TagLib::FileRef file = openFile(path, false);
    if (file.isNull())
        return {};
    const TagLib::ByteVector picture = pictureOf(file.file());
    // An empty ByteVector gives an empty QByteArray, which is the "no cover" answer.
    return QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
}

} // namespace TavroMusicTags
