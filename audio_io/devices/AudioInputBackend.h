#pragma once

#include "common/AudioStreamBasicDescription.h"
#include "devices/TavroCaptureDevice.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// What the device manager and the recorder need of the audio system: the input
// devices, the default one, permission to record, the format a device captures
// in, and word of devices being plugged in and out. Tests replace it.
class AudioInputBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Every input device of the microphone kind, in the system's order.
    virtual QList<TavroCaptureDevice> inputs() = 0;
    // The name of the system's default input, if it has one.
    virtual std::optional<QString> defaultInputName() = 0;

    virtual bool isAuthorized() = 0;
    // Asks for permission to record; `answer` may be called on any thread, later.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    // Changing a device's format needs its lock; refused by a device in use elsewhere.
    virtual bool lockForConfiguration(const TavroCaptureDevice& device);
    virtual void unlockForConfiguration(const TavroCaptureDevice& device);
    // The format the device captures in: the one set last, else its first format.
    std::optional<AudioStreamBasicDescription> activeFormat(const TavroCaptureDevice& device) const;
    void setActiveFormat(const TavroCaptureDevice& device, const AudioStreamBasicDescription& format);

Q_SIGNALS:
    // Each is emitted once per change that plugs in, or takes away, at least one device.
    void deviceWasConnected();
    void deviceWasDisconnected();

private:
    QHash<QString, AudioStreamBasicDescription> m_activeFormats;
};
