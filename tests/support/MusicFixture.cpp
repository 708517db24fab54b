/*
 * Builds the music library's test files at test time. writeWav assembles a RIFF/WAVE header and
 * samples by hand. tagWav reopens such a file with TagLib to add an ID3v2 title and an optional
 * cover. makeMusicFolder uses both, with writeBytes, to lay out a tree of tagged, untagged,
 * hidden, empty, non-audio and special files plus two playlists. It checks each step with
 * QVERIFY/QCOMPARE, so it must run inside a Qt test and stops at the first failure.
 */
#include "MusicFixture.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <QtEndian>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <sys/stat.h>

namespace TestSupport {
namespace {

// A 40x30 picture with a filled square, PNG-encoded in memory; tagWav embeds it as the cover.
QByteArray coverPng()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x2a, 0x82, 0xda));
    // The temporary QPainter is destroyed at the end of this statement, ending the painting before
    // the image is saved.
    QPainter(&image).fillRect(10, 5, 20, 20, QColor(0xff, 0xc1, 0x07));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are made first, so callers can name paths such as "sub/9 short.wav"
    // without creating folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when every byte was written; an empty array writes zero bytes and still succeeds.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

bool writeWav(const QString& path, int seconds)
{
    // Mono 16-bit at 8000 Hz is 2 bytes a sample, so one second is 16000 data bytes and 75 seconds
    // is 1200000.
    const quint32 rate = 8000, samples = rate * seconds, dataBytes = samples * 2;
    QByteArray bytes;
    auto put32 = [&](quint32 v) {
        // The parameter is converted to little-endian in place and its raw bytes appended, as RIFF
        // stores numbers little-endian.
        bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4);
    };
    auto put16 = [&](quint16 v) {
        bytes.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2);
    };
    bytes.append("RIFF");
    // RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header, hence 36 plus the samples.
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    // fmt chunk of 16 bytes: format 1 (PCM), 1 channel, the rate, byte rate rate*2, block size 2,
    // 16 bits.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(dataBytes);
    for (quint32 i = 0; i < samples; ++i)
        put16(static_cast<quint16>((i % 80) * 100));
    return writeBytes(path, bytes);
}

bool tagWav(const QString& path, const QString& title, bool withCover)
{
    // TagLib takes the path in the file system's encoding.
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    // False for a missing file or one TagLib cannot parse as WAV, so writeWav must run first.
    if (!file.isValid())
        return false;
    TagLib::ID3v2::Tag* id3 = file.ID3v2Tag();
    id3->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
    if (withCover) {
        const QByteArray png = coverPng();
        // The tag owns the frame once it is added, so it is not deleted here.
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/png");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(TagLib::ByteVector(png.constData(), static_cast<unsigned int>(png.size())));
        id3->addFrame(frame);
    }
    // Nothing reaches the disk until save.
    return file.save();
}

void makeMusicFolder(const QString& dir)
{
    const QString root = QDir(dir).filePath(QStringLiteral("music"));
    const auto file = [&](const char* name) { return QDir(root).filePath(QString::fromUtf8(name)); };
    // Each file is written before it is tagged, since tagWav only reopens an existing WAV.
    QVERIFY(writeWav(file("01 tagged.wav"), 1));
    QVERIFY(tagWav(file("01 tagged.wav"), QStringLiteral("Morning Song"), true));
    QVERIFY(writeWav(file("02 untagged.wav"), 1));
    QVERIFY(writeWav(file("caf\xc3\xa9.wav"), 1));
    QVERIFY(writeWav(file("sub/9 short.wav"), 1));
    QVERIFY(tagWav(file("sub/9 short.wav"), QStringLiteral("Short")));
    // 75 seconds runs past one minute.
    QVERIFY(writeWav(file("sub/10 long.wav"), 75));
    QVERIFY(tagWav(file("sub/10 long.wav"), QStringLiteral("Long One")));
    QVERIFY(writeWav(file(".hidden/secret.wav"), 1));
    QVERIFY(writeWav(file(".dot.wav"), 1));
    QVERIFY(writeBytes(file("notes.txt"), "not music"));
    // Named like songs, holding none.
    QVERIFY(writeBytes(file("empty.mp3"), QByteArray()));
    QVERIFY(writeBytes(file("words.mp3"), "these are words, not music\n"));
    const QString outsidePath = QDir(dir).filePath(QStringLiteral("elsewhere/outside.wav"));
    QVERIFY(writeWav(outsidePath, 1));
    // A FIFO named like a song would block a reader forever.
    QCOMPARE(::mkfifo(QFile::encodeName(file("fifo.wav")).constData(), 0644), 0);
    // A link back to the root must not loop.
    QVERIFY(QFile::link(root, file("loop")));

    // Road Trip names this file by its absolute path in file-system encoding.
    const QByteArray outside = QFile::encodeName(outsidePath);
    // This entry is a percent-encoded file URL, not a plain path.
    const QByteArray shortUrl = QUrl::fromLocalFile(file("sub/9 short.wav")).toEncoded();
    // Road Trip mixes what a playlist reader must cope with: comment and EXTINF lines, a CRLF line
    // end, a blank line, paths relative to the lists folder, a file URL, a missing name, a remote
    // URL, a folder, the FIFO, a text file, a fake mp3 and a path outside the music folder.
    QVERIFY(writeBytes(file("lists/Road Trip.m3u8"), "\xef\xbb\xbf#EXTM3U\n"
                                                     "# a comment\n"
                                                     "#EXTINF:1,Morning Song\n"
                                                     "../01 tagged.wav\r\n"
                                                     "\n" +
                                                         shortUrl +
                                                         "\n"
                                                         "missing.wav\n"
                                                         "http://example.com/stream.mp3\n"
                                                         "../sub\n"
                                                         "../fifo.wav\n"
                                                         "../notes.txt\n"
                                                         "../words.mp3\n" +
                                                         outside + "\n"));
    QVERIFY(writeBytes(file("lists/old.m3u"), "../caf\xe9.wav\n")); // Latin-1
}

} // namespace TestSupport
