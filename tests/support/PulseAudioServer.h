#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace TestSupport {

// A private PulseAudio daemon for one test process, so device, recording and
// playback tests run against a real audio server without a sound card:
//   output "Test Output"      a null sink that plays in real time (the default)
//   input  "Test Microphone"  a pipe source fed by ffmpeg with a 440 Hz stereo
//                             sine at lavfi's amplitude 1/8 (-21 dB RMS per channel)
//                             in real time (the default)
// start() points this process and its children at the daemon (PULSE_SERVER),
// so it must run before Qt Multimedia first talks to the audio system. The
// daemon and the feeder end with the object, and with the test process.
class PulseAudioServer {
public:
    static constexpr const char* outputName = "Test Output";
    static constexpr const char* microphoneName = "Test Microphone";

    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool start(QString* errorText = nullptr);
    void stop();

    // Runs pactl with `arguments`; true on success, its output in `output`.
    bool pactl(const QStringList& arguments, QString* output = nullptr) const;
    // Loads a module ("module-sine-source", "source_name=x", ...); its index.
    std::optional<int> loadModule(const QStringList& arguments) const;
    bool unloadModule(int index) const;
    // Plugs in a sine source shown as `description` (no quotes in it); its module index.
    std::optional<int> plugSource(const QString& sourceName, const QString& description) const;

    // What the daemon printed so far, for failure messages.
    QString log() const;

private:
    static void endWithParent();

    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_daemon;
    QProcess m_feeder;
    QString m_logPath;
};

} // namespace TestSupport
