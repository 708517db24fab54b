#pragma once

#include "common/AudioLevelMeter.h"

#include <QAudioFormat>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class PcmDecoder;
class QAudioSink;
class QIODevice;
struct TavroMediaInfo;

// Plays one audio file: ffmpeg decodes its first audio stream to float PCM,
// which a Qt audio sink plays on the default output. Reports the position, the
// level of each channel and, once, the end of playback or a decoding error.
// Every signal is emitted on the thread that owns the object.
class AudioFilePlayback : public QObject {
    Q_OBJECT
public:
    // Plays the first audio stream of `url` as the engine's probe found it.
    // Throws TavroError::noAudioStream when `info` has no playable audio stream.
    AudioFilePlayback(const QUrl& url, const TavroMediaInfo& info, QObject* parent = nullptr);
    ~AudioFilePlayback() override;

    // Starts decoding and opens the output, silent until play(). False when the
    // decoder cannot start or no output can be opened.
    bool prepareToPlay();
    // Starts or resumes playing; prepares first when needed.
    bool play();
    void pause();
    // Ends playback; the position stays where it was.
    void stop();

    // Seconds played.
    double currentTime() const;
    double duration() const { return m_duration; }
    int numberOfChannels() const { return m_format.channelCount(); }

    void setMeteringEnabled(bool enabled) { m_meteringEnabled = enabled; }
    // Takes the levels of the samples most recently handed to the output.
    void updateMeters();
    // dB of the channel at the last updateMeters(); the floor without a reading.
    float averagePower(int channel) const;

    // Largest decoded backlog held in memory, in seconds.
    static constexpr double bufferSeconds = 1.0;

Q_SIGNALS:
    void didFinishPlaying(bool successfully);
    void decodeErrorDidOccur(const QString& description);

private:
    class Feed;
    friend class Feed;

    qint64 feed(char* data, qint64 maxSize);
    void checkEnd();
    void drainTick();
    void finishPlaying();
    double handedSeconds() const;

    QString m_path;
    QAudioFormat m_format;
    double m_duration = 0;

    std::unique_ptr<PcmDecoder> m_decoder;
    std::unique_ptr<Feed> m_feed;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer m_drain;
    qint64 m_lastProcessed = -1;
    int m_stillTicks = 0;

    bool m_prepared = false;
    bool m_playing = false; // play() was called
    bool m_paused = false;
    bool m_ended = false;
    bool m_stopped = false;
    qint64 m_handedBytes = 0;
    double m_heldTime = 0;

    bool m_meteringEnabled = false;
    AudioLevelMeter m_meter;
    QList<float> m_meters;
};
