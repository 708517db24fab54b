#pragma once

#include "devices/AudioInputBackend.h"
#include "devices/TavroCaptureDevice.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The audio input devices the system may record from, virtual and loop-back
// devices left out. Not observable: callers read the lists when they need them,
// or from a device observer, which always runs after the lists were refreshed.
// Meant for the main thread.
class TavroAudioDeviceMgr {
public:
    enum class Notification { deviceWasConnected, deviceWasDisconnected };
    // Opaque; handed back to removeObserver().
    using ObserverToken = QMetaObject::Connection;

    // Words that mark a device as virtual when its lower-cased name or model contains them.
    static const QStringList virtualDeviceKeywords;

    // The one instance of the process, on the system's audio devices; made on first use.
    static TavroAudioDeviceMgr& shared();

    // An instance on another backend (tests). Refreshes once.
    explicit TavroAudioDeviceMgr(std::shared_ptr<AudioInputBackend> backend);
    TavroAudioDeviceMgr(const TavroAudioDeviceMgr&) = delete;
    TavroAudioDeviceMgr& operator=(const TavroAudioDeviceMgr&) = delete;

    // The usable devices in discovery order; empty until the first refresh.
    const QList<TavroCaptureDevice>& devices() const { return m_devices; }
    // Their names, in the same order.
    const QStringList& deviceNames() const { return m_deviceNames; }

    // The first device with exactly this name.
    std::optional<TavroCaptureDevice> device(const QString& name) const;
    // The listed device named like the system's default, else the first one.
    std::optional<TavroCaptureDevice> defaultDevice() const;
    // "No Device" when there is none.
    QString defaultDeviceName() const;

    void refresh();

    bool isAuthorized() const;
    // Returns at once; `completion` runs later on the main thread with the answer.
    void requestAccess(std::function<void(bool granted)> completion);

    ObserverToken observeDeviceConnected(std::function<void()> handler);
    ObserverToken observeDeviceDisconnected(std::function<void()> handler);
    // For each notification: refresh (when the manager still exists), then the
    // handler, queued on the main thread. Every observer refreshes on its own.
    ObserverToken observe(Notification name, std::function<void()> handler);
    void removeObserver(const ObserverToken& token);

    AudioInputBackend& backend() const { return *m_backend; }

private:
    QList<TavroCaptureDevice> discoverDevices() const;
    static bool isVirtual(const TavroCaptureDevice& device);

    std::shared_ptr<AudioInputBackend> m_backend;
    QList<TavroCaptureDevice> m_devices;
    QStringList m_deviceNames;
    // Observers hold this weakly to learn whether the manager still exists.
    std::shared_ptr<TavroAudioDeviceMgr*> m_self;
};
