#pragma once

#include "engine/ToolProcess.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <exception>
#include <optional>

// The kinds of file a recording is written as.
enum class AudioFileType { AIFF, WAVE, AppleM4A };

// Writes recorded samples into a file through an ffmpeg child process, which
// encodes what it reads on its standard input. Never replaces an existing file.
// Stops by itself at its duration or size limit. Reports the end once, after
// ffmpeg has finished the file, on the thread that owns the object. Never waits
// for ffmpeg: one still at work when the writer goes finishes the file on its own.
class AudioFileWriter : public QObject {
    Q_OBJECT
public:
    struct Limits {
        double maxRecordedDuration = 14400;      // seconds
        qint64 maxRecordedFileSize = 8589934592; // bytes
    };
    // AIFF sizes are 32-bit: an AIFF file stops this far below 4 GiB.
    static constexpr qint64 aiffHeadroom = 1 << 20;

    explicit AudioFileWriter(QObject* parent = nullptr);
    ~AudioFileWriter() override;

    Limits limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const std::optional<QVariantMap>& audioSettings() const { return m_audioSettings; }
    // None keeps the defaults: the input's sample type, AAC at ffmpeg's bit rate.
    void setAudioSettings(const std::optional<QVariantMap>& settings) { m_audioSettings = settings; }

    // Starts ffmpeg for `url` and `type`, fed with samples in `input` format.
    void startRecording(const QUrl& url, AudioFileType type, const QAudioFormat& input);
    // Samples arriving while not recording or paused are dropped.
    void write(const QByteArray& samples);
    void pauseRecording();
    void resumeRecording();
    // Lets ffmpeg finish the file, then reports.
    void stopRecording();
    // Stops like stopRecording(), but the end is reported with `error`.
    void stopRecording(const std::exception_ptr& error);

    bool isRecording() const { return m_recording; }
    // ffmpeg is still at work: the end is yet to be reported.
    bool isFinishing() const { return m_process && m_process->state() != QProcess::NotRunning; }
    // Seconds written to the file.
    double recordedDuration() const;

    // ffmpeg's arguments for writing `path`.
    static QStringList arguments(AudioFileType type, const std::optional<QVariantMap>& settings,
                                 const QAudioFormat& input, const QString& path);

Q_SIGNALS:
    // `error` is null after a plain stop.
    void didFinishRecording(const QUrl& url, std::exception_ptr error);

private:
    void processEnded();
    void report(std::exception_ptr error);
    qint64 fileSizeEstimate(qint64 frames) const;
    qint64 sizeLimit() const;

    Limits m_limits;
    std::optional<QVariantMap> m_audioSettings;
    ToolProcess::Handle m_process;
    QUrl m_url;
    QString m_path;
    AudioFileType m_type = AudioFileType::AppleM4A;
    QAudioFormat m_input;
    int m_outputBytesPerSample = 0; // 0 for a compressed file
    QByteArray m_partialFrame;
    qint64 m_framesWritten = 0;
    bool m_recording = false;
    bool m_paused = false;
    bool m_reported = false;
    std::exception_ptr m_endError;
    QByteArray m_standardError;
};
