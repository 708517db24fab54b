/*
 * Keeps the filtered list of capture devices from a backend and forwards authorization requests
 * and device-change notifications. refresh() rebuilds the device and name lists together from the
 * backend's inputs, leaving out those that isVirtual() flags. Observers are queued Qt connections
 * to the backend's signals. Each one refreshes the manager through a weak pointer before calling
 * its handler, so the handler sees the updated lists.
 */
#include "TavroAudioDeviceMgr.h"

#include "TavroLogger.h"
#include "devices/QtAudioInputBackend.h"

#include <QCoreApplication>

// All lower case, since both name and model are lower-cased before matching.
const QStringList TavroAudioDeviceMgr::virtualDeviceKeywords = {
    QStringLiteral("virtual"), QStringLiteral("virt"), QStringLiteral("loop"), QStringLiteral("blackhole"),
    QStringLiteral("soundflower")};

TavroAudioDeviceMgr& TavroAudioDeviceMgr::shared()
{
    // Lives as long as the process; never destroyed, so its Qt objects never
    // outlive the application object during static destruction.
    static TavroAudioDeviceMgr* const instance =
        new TavroAudioDeviceMgr(std::make_shared<QtAudioInputBackend>());
    return *instance;
}

TavroAudioDeviceMgr::TavroAudioDeviceMgr(std::shared_ptr<AudioInputBackend> backend)
    : m_backend(std::move(backend)), m_self(std::make_shared<TavroAudioDeviceMgr*>(this))
{
    refresh();
}

std::optional<TavroCaptureDevice> TavroAudioDeviceMgr::device(const QString& name) const
{
    for (const TavroCaptureDevice& device : m_devices) {
        // The comparison is exact and case-sensitive, and the first of several devices with the
        // same name wins.
        if (device.localizedName == name)
            return device;
    }
    return std::nullopt;
}

std::optional<TavroCaptureDevice> TavroAudioDeviceMgr::defaultDevice() const
{
    if (const auto systemDefault = m_backend->defaultInputName()) {
        // A system default that was filtered out as virtual, or is not listed at all, falls back
        // to the first usable device.
        if (auto listed = device(*systemDefault))
            return listed;
    }
    if (m_devices.isEmpty())
        return std::nullopt;
    return m_devices.first();
}

QString TavroAudioDeviceMgr::defaultDeviceName() const
{
    const auto device = defaultDevice();
    return device ? device->localizedName : QStringLiteral("No Device");
}

void TavroAudioDeviceMgr::refresh()
{
    m_devices = discoverDevices();
    // Both lists are rebuilt from the same pass, so names stay aligned with devices by index.
    m_deviceNames.clear();
    for (const TavroCaptureDevice& device : m_devices)
        m_deviceNames.append(device.localizedName);
}

bool TavroAudioDeviceMgr::isAuthorized() const
{
    return m_backend->isAuthorized();
}

void TavroAudioDeviceMgr::requestAccess(std::function<void(bool granted)> completion)
{
    m_backend->requestAccess([completion = std::move(completion)](bool granted) {
        // A second hop onto the application object's thread, because the backend may answer on any
        // thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [completion, granted] { completion(granted); },
            Qt::QueuedConnection);
    });
}

TavroAudioDeviceMgr::ObserverToken TavroAudioDeviceMgr::observeDeviceConnected(std::function<void()> handler)
{
    return observe(Notification::deviceWasConnected, std::move(handler));
}

TavroAudioDeviceMgr::ObserverToken
TavroAudioDeviceMgr::observeDeviceDisconnected(std::function<void()> handler)
{
    return observe(Notification::deviceWasDisconnected, std::move(handler));
}

TavroAudioDeviceMgr::ObserverToken TavroAudioDeviceMgr::observe(Notification name,
                                                                std::function<void()> handler)
{
    const auto signal = name == Notification::deviceWasConnected ? &AudioInputBackend::deviceWasConnected
                                                                 : &AudioInputBackend::deviceWasDisconnected;
    std::weak_ptr<TavroAudioDeviceMgr*> weakSelf = m_self;
    // Queued: the backend may report from inside a refresh of its own.
    return QObject::connect(
        m_backend.get(), signal, m_backend.get(),
        [weakSelf, handler = std::move(handler)] {
            if (const auto self = weakSelf.lock())
                (*self)->refresh();
            handler();
        },
        Qt::QueuedConnection);
}

void TavroAudioDeviceMgr::removeObserver(const ObserverToken& token)
{
    QObject::disconnect(token);
}

QList<TavroCaptureDevice> TavroAudioDeviceMgr::discoverDevices() const
{
    QList<TavroCaptureDevice> usable;
    // Runs on every refresh, so a filtered device is logged again each time.
    for (const TavroCaptureDevice& device : m_backend->inputs()) {
        if (isVirtual(device))
            TavroLogger::shared().info(QStringLiteral("Filtered virtual device: ") + device.localizedName);
        else
            usable.append(device);
    }
    return usable;
}

bool TavroAudioDeviceMgr::isVirtual(const TavroCaptureDevice& device)
{
    // Qt's lower-casing is locale-independent.
    const QString name = device.localizedName.toLower();
    const QString model = device.modelID.toLower();
    for (const QString& word : virtualDeviceKeywords) {
        // Substring match: "Loopback Audio" contains "loop", and a model id ending in " loopback"
        // is caught the same way.
        if (name.contains(word) || model.contains(word))
            return true;
    }
    return false;
}
