#pragma once

#include "devices/AudioInputBackend.h"
#include "engine/ToolProcess.h"

#include <QByteArray>
#include <QSet>
#include <QTimer>

#include <optional>

class QMediaDevices;

// The input devices of Qt Multimedia (PulseAudio or PipeWire on Linux). Qt
// announces only some changes of its device list, and without telling plug-in
// from plug-out, so the list of ids is also compared twice a second.
// Qt marks no input of a PulseAudio server (or PipeWire's stand-in for it) as
// the default: the server is asked itself with pactl, in the background, and
// again whenever it announces a change.
// Linux grants every application the microphone: permission is always given.
class QtAudioInputBackend : public AudioInputBackend {
    Q_OBJECT
public:
    explicit QtAudioInputBackend(QObject* parent = nullptr);

    QList<TavroCaptureDevice> inputs() override;
    std::optional<QString> defaultInputName() override;
    bool isAuthorized() override { return true; }
    void requestAccess(std::function<void(bool granted)> answer) override;

    // A monitor of an output records what is played, not what is heard: its
    // model text names it a loop-back device, so the virtual-device rule drops it.
    static QString modelID(const QAudioDevice& device);

private:
    void compareDevices();
    static QSet<QByteArray> currentIds();
    void followServer();
    void askServerDefault();
    void serverDefaultAnswered();

    QMediaDevices* m_mediaDevices = nullptr;
    QTimer m_watch;
    QSet<QByteArray> m_knownIds;

    QString m_pactl;
    ToolProcess::Handle m_subscription;
    ToolProcess::Handle m_query;
    bool m_askAgain = false;
    std::optional<QByteArray> m_serverDefaultId;
};
