/*
 * Carries cover pictures across an ffmpeg rewrite into Ogg and WAV outputs. readPictures collects
 * the source's pictures with TagLib, choosing the reader by the container ffprobe reported, and
 * turns each into a rendered FLAC picture block. writeOgg or writeWav then replaces the output's
 * pictures with those blocks. keepsCover and writtenAfterTool answer beforehand whether this path
 * applies, and carryCover runs it once the tool has written the output.
 */
#include "CoverPictures.h"

#include "engine/FFMpegOutputArguments.h"

#include "PlatformError.h"
#include "TavroPaths.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <vector>

namespace CoverPictures {
namespace {

// TagLib's FLAC picture is the common form: Ogg stores exactly it, and an ID3
// picture frame numbers its types the same way.
using Pictures = std::vector<TagLib::ByteVector>; // rendered FLAC picture blocks

enum class Container { none, ogg, flac, mp3, aiff, wav, mp4 };

// The source's real container, as ffprobe named it ("mov,mp4,m4a,3gp,3g2,mj2"):
// a file whose name lies is read as what it is.
Container sourceContainer(const TavroMediaInfo& source)
{
    // The format name is a comma list, lower-cased so each entry is matched whole; the checks run
    // in this order, so a list naming both ogg and flac counts as ogg.
    const QStringList names = source.format.formatName.toLower().split(QLatin1Char(','));
    if (names.contains(QLatin1String("ogg")))
        return Container::ogg;
    if (names.contains(QLatin1String("flac")))
        return Container::flac;
    if (names.contains(QLatin1String("mp3")))
        return Container::mp3;
    if (names.contains(QLatin1String("aiff")))
        return Container::aiff;
    if (names.contains(QLatin1String("wav")))
        return Container::wav;
    // Both mp4 and mov select the MP4 reader, so a QuickTime source is read through its MP4 tag.
    if (names.contains(QLatin1String("mp4")) || names.contains(QLatin1String("mov")))
        return Container::mp4;
    return Container::none;
}

// What ffmpeg made of the output: its extension chose the muxer.
Container outputContainer(const QUrl& output)
{
    // Only the Ogg extensions and wav are recognised; any other output, such as m4a or mp3, gives
    // none and is left to ffmpeg.
    const QString extension = TavroPaths::pathExtension(output.path()).toLower();
    for (const char* ogg : {"ogg", "oga", "opus", "spx"})
        if (extension == QLatin1String(ogg))
            return Container::ogg;
    return extension == QLatin1String("wav") ? Container::wav : Container::none;
}

// An Ogg file of whichever codec it holds, with its comment.
struct OggFile {
    // Owns the opened file; comment points into it and is valid only while file lives.
    std::unique_ptr<TagLib::File> file;
    TagLib::Ogg::XiphComment* comment = nullptr;
};

template <class File> bool openAs(const QByteArray& path, OggFile& ogg)
{
    // Opened without reading audio properties, since only tags are read or written.
    auto file = std::make_unique<File>(path.constData(), false);
    // On failure ogg is left untouched, so openOgg can try the next format.
    if (!file->isValid() || !file->tag())
        return false;
    ogg.comment = file->tag();
    ogg.file = std::move(file);
    return true;
}

OggFile openOgg(const QByteArray& path)
{
    OggFile ogg;
    openAs<TagLib::Ogg::Vorbis::File>(path, ogg) || openAs<TagLib::Ogg::Opus::File>(path, ogg) ||
        openAs<TagLib::Ogg::FLAC::File>(path, ogg) || openAs<TagLib::Ogg::Speex::File>(path, ogg);
    return ogg;
}

void add(Pictures& pictures, const TagLib::List<TagLib::FLAC::Picture*>& list)
{
    for (const TagLib::FLAC::Picture* picture : list)
        if (picture && !picture->data().isEmpty())
            pictures.push_back(picture->render());
}

void add(Pictures& pictures, TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return;
    // Frames that fail the cast to a picture frame, or hold no image bytes, are skipped.
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!apic || apic->picture().isEmpty())
            continue;
        TagLib::FLAC::Picture picture;
        picture.setType(static_cast<TagLib::FLAC::Picture::Type>(apic->type()));
        picture.setMimeType(apic->mimeType());
        picture.setDescription(apic->description());
        picture.setData(apic->picture());
        pictures.push_back(picture.render());
    }
}

void add(Pictures& pictures, TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr"))
        return;
    for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList()) {
        if (art.data().isEmpty())
            continue;
        TagLib::FLAC::Picture picture;
        // MP4 cover art carries no type or description, so each becomes a front cover; any format
        // other than PNG, GIF or BMP is labelled JPEG.
        picture.setType(TagLib::FLAC::Picture::FrontCover);
        switch (art.format()) {
        case TagLib::MP4::CoverArt::PNG:
            picture.setMimeType("image/png");
            break;
        case TagLib::MP4::CoverArt::GIF:
            picture.setMimeType("image/gif");
            break;
        case TagLib::MP4::CoverArt::BMP:
            picture.setMimeType("image/bmp");
            break;
        default:
            picture.setMimeType("image/jpeg");
            break;
        }
        picture.setData(art.data());
        pictures.push_back(picture.render());
    }
}

// Every picture of the source; empty when it has none or cannot be read.
Pictures readPictures(const QByteArray& path, Container container)
{
    Pictures pictures;
    switch (container) {
    case Container::ogg:
        if (const OggFile ogg = openOgg(path); ogg.comment)
            add(pictures, ogg.comment->pictureList());
        break;
    case Container::flac: {
        TagLib::FLAC::File file(path.constData(), false);
        if (!file.isValid())
            break;
        add(pictures, file.pictureList());
        // Some taggers put the cover in the Vorbis comment instead of a picture
        // block; ffmpeg reads it as a cover from there too.
        if (pictures.empty() && file.hasXiphComment())
            add(pictures, file.xiphComment()->pictureList());
        break;
    }
    case Container::mp3: {
        TagLib::MPEG::File file(path.constData(), false);
        if (file.isValid() && file.hasID3v2Tag())
            add(pictures, file.ID3v2Tag());
        break;
    }
    case Container::aiff: {
        TagLib::RIFF::AIFF::File file(path.constData(), false);
        if (file.isValid() && file.hasID3v2Tag())
            add(pictures, file.tag());
        break;
    }
    case Container::wav: {
        TagLib::RIFF::WAV::File file(path.constData(), false);
        if (file.isValid() && file.hasID3v2Tag())
            add(pictures, file.ID3v2Tag());
        break;
    }
    case Container::mp4: {
        TagLib::MP4::File file(path.constData(), false);
        if (file.isValid() && file.hasMP4Tag())
            add(pictures, file.tag());
        break;
    }
    case Container::none:
        break;
    }
    return pictures;
}

bool writeOgg(const QByteArray& path, const Pictures& pictures)
{
    const OggFile ogg = openOgg(path);
    if (!ogg.comment)
        return false;
    // Existing pictures are removed first, so the output ends with exactly the source's pictures
    // in their order; each block is parsed back into a new picture that the comment takes
    // ownership of.
    ogg.comment->removeAllPictures();
    for (const TagLib::ByteVector& block : pictures)
        ogg.comment->addPicture(new TagLib::FLAC::Picture(block));
    return ogg.file->save();
}

bool writeWav(const QByteArray& path, const Pictures& pictures)
{
    TagLib::RIFF::WAV::File file(path.constData(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    // Old picture frames are removed so only the source's pictures remain; each new frame copies
    // type, MIME type, description and bytes from its FLAC block.
    tag->removeFrames("APIC");
    for (const TagLib::ByteVector& block : pictures) {
        const TagLib::FLAC::Picture picture(block);
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type()));
        frame->setMimeType(picture.mimeType());
        frame->setDescription(picture.description());
        frame->setPicture(picture.data());
        tag->addFrame(frame);
    }
    // The ID3 chunk alone: the INFO chunk ffmpeg wrote stays as it is.
    return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone);
}

} // namespace

bool writtenAfterTool(const QUrl& output)
{
    // Any output container recognised here is one whose pictures are written afterwards.
    return outputContainer(output) != Container::none;
}

bool keepsCover(const TavroMediaInfo& source, const QUrl& output)
{
    // A source without a picture loses nothing, and an output that ffmpeg can put the picture in
    // keeps it on its own.
    if (!source.firstStream(TavroStreamType::image) || FFMpegService::containerHoldsPicture(output))
        return true;
    // Otherwise the cover is kept only when it is written afterwards and the source's container is
    // one that readPictures handles.
    return writtenAfterTool(output) && sourceContainer(source) != Container::none;
}

void carryCover(const QString& sourcePath, const TavroMediaInfo& source, const QString& outputPath)
{
    // Outputs that ffmpeg handles itself are left untouched.
    const Container output = outputContainer(QUrl::fromLocalFile(outputPath));
    if (output == Container::none)
        return;
    // Read now, not taken from the probe: the pictures the source holds as the
    // tool read it.
    const Pictures pictures = readPictures(QFile::encodeName(sourcePath), sourceContainer(source));
    // Finding no pictures is fine only when the probe saw none; if it saw an image stream, the
    // source's pictures could not be read, and that is reported.
    if (pictures.empty()) {
        if (source.firstStream(TavroStreamType::image))
            throw PlatformError(QStringLiteral("could not be read"));
        return;
    }
    const QByteArray path = QFile::encodeName(outputPath);
    // Ogg outputs get the pictures through their picture comment; the only other recognised
    // container, WAV, gets them through its ID3 tag.
    if (!(output == Container::ogg ? writeOgg(path, pictures) : writeWav(path, pictures)))
        throw PlatformError(QStringLiteral("could not be written into the new file"));
}

} // namespace CoverPictures
