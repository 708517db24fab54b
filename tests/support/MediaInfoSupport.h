#pragma once

// TavroMediaInfo values for engine tests, built by hand or probed.
// Header only: these need tavro_services, which the support library does not
// link but every test that includes this does.

#include "TestAwait.h"
#include "engine/FFMpegService.h"
#include "media/TavroMediaInfo.h"

#include <QList>
#include <QUrl>

namespace TestSupport {

// A stream as the engine's probe would describe it: a size for pictures and
// video, a sample rate for audio only.
inline TavroStreamInfo stream(qint64 index, TavroStreamType type, qint64 width = 0, qint64 height = 0,
                              qint64 sampleRate = 44100)
{
    TavroStreamInfo s;
    s.index = index;
    s.type = type;
    s.width = width;
    s.height = height;
    s.sampleRate = type == TavroStreamType::audio ? sampleRate : 0;
    return s;
}

inline TavroMediaInfo media(const QList<TavroStreamInfo>& streams)
{
    TavroMediaInfo info;
    info.streams = streams;
    return info;
}

// A file holding one audio stream (index 0) and nothing else.
inline TavroMediaInfo audioOnly(qint64 sampleRate = 44100)
{
    return media({stream(0, TavroStreamType::audio, 0, 0, sampleRate)});
}

// A five-second PCM file as the list holds it: one audio stream, nothing else.
inline TavroMediaInfo pcmTrack()
{
    TavroStreamInfo audio;
    audio.type = TavroStreamType::audio;
    audio.codecName = QStringLiteral("pcm_s16le");
    TavroMediaInfo info;
    info.streams = {audio};
    info.format.duration = 5;
    return info;
}

// What the engine's probe reads from a local file.
inline TavroMediaInfo probe(const QString& path)
{
    return await(FFMpegService::probe(QUrl::fromLocalFile(path)));
}

} // namespace TestSupport
