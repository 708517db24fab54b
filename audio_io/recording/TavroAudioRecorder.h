#pragma once

#include "common/AudioStreamBasicDescription.h"
#include "devices/TavroAudioDeviceMgr.h"
#include "media/TavroMediaFormat.h"
#include "recording/AudioFileWriter.h"
#include "recording/TavroAudioDeviceConfig.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>

class AudioCapture;

// Records from one input device into a file: the session captures the device
// in its active format, the audio output encodes into the file. Not
// observable: a host polls it. Meant for the main thread. A finished recorder
// is reset before it records again.
class TavroAudioRecorder : public QObject {
    Q_OBJECT
public:
    enum class State { ready, recording, paused, finished };
    Q_ENUM(State)

    // Finds devices through `devices` (the process's shared manager by default).
    explicit TavroAudioRecorder(QObject* parent = nullptr);
    explicit TavroAudioRecorder(TavroAudioDeviceMgr& devices, QObject* parent = nullptr);
    ~TavroAudioRecorder() override;

    State state() const { return m_state; }
    // Whether the last recording finished successfully.
    bool success() const { return m_success; }
    // The file of the current or last recording.
    std::optional<QUrl> outputURL() const { return m_outputURL; }
    AudioCapture* session() const { return m_session.get(); }
    AudioFileWriter* audioOutput() const { return m_audioOutput.get(); }

    // Seconds written; 0 without an audio output.
    double recordedDuration() const;
    // dB per input channel keyed "1", "2", ...; empty without an audio output.
    QMap<QString, float> channelLevels() const;
    // outputURL once a recording finished successfully.
    std::optional<QUrl> resultURL() const;
    // The current size of the output file, read afresh.
    std::optional<qint64> fileSize() const;

    // The named device's capture formats: highest rate first, then most
    // channels, then most bits; equal ones in the device's order.
    QList<AudioStreamBasicDescription> formats(const QString& deviceName) const;
    std::optional<AudioStreamBasicDescription> format(qint64 index, const QString& deviceName) const;
    // AIFF for aiff, WAVE for wav, Apple M4A (AAC) for every other container.
    static AudioFileType fileType(const TavroMediaFormat& format);
    // How the audio output encodes; none when formatIndex is outside the list.
    std::optional<QVariantMap> audioSettings(const TavroAudioDeviceConfig& config) const;

    // New session and audio output for the configuration; the device's active
    // format changes to the chosen one. False when the device is missing or
    // cannot capture, and while recording or paused, when nothing changes.
    bool configure(const TavroAudioDeviceConfig& config);
    // Only in `ready`. The file name is the caller's, extension included.
    void start(const TavroAudioDeviceConfig& config, const QUrl& url);
    void pause();
    void resume();
    // The state turns `finished` with the end report, once the file is complete.
    void stop();
    // Back to `ready`: stops a running recording and releases session and output.
    void reset();

    // The end report of the current recording. Successful without an error or
    // with a limit error; every other error fails it and is logged.
    void didFinishRecording(const QUrl& url, std::exception_ptr error);

    // Seam for tests: the limits of the next audio outputs.
    void setLimits(const AudioFileWriter::Limits& limits) { m_limits = limits; }

private:
    void finishRecording(quint64 recording, std::exception_ptr error);
    void releaseOutputs();

    TavroAudioDeviceMgr& m_devices;
    State m_state = State::ready;
    bool m_success = false;
    std::optional<QUrl> m_outputURL;
    std::unique_ptr<AudioCapture> m_session;
    std::unique_ptr<AudioFileWriter> m_audioOutput;
    // Counts the outputs made; a report of any but the current one changes nothing.
    quint64 m_recording = 0;
    AudioFileWriter::Limits m_limits;
};
