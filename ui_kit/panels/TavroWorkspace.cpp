/*
 * Keeps a process-wide pointer to an installed workspace, falling back to one function-local
 * system workspace, and implements that system workspace. It first asks the session bus's file
 * manager to show the items without waiting. When the bus is not connected, or the reply comes
 * back as an error, it opens the first file's folder through QDesktopServices and runs `onFailure`
 * only if that fails too.
 */
#include "TavroWorkspace.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace {

// Null means shared() returns the system instance; the pointer is not owned here.
TavroWorkspace* installed = nullptr;

void openContainingFolder(const QUrl& url, const std::function<void()>& onFailure)
{
    const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && onFailure)
        onFailure();
}

} // namespace

TavroWorkspace& TavroWorkspace::shared()
{
    static TavroSystemWorkspace system;
    return installed ? *installed : system;
}

void TavroWorkspace::setShared(TavroWorkspace* workspace)
{
    installed = workspace;
}

TavroSystemWorkspace::TavroSystemWorkspace(const QDBusConnection& bus) : m_bus(bus) {}

void TavroSystemWorkspace::activateFileViewerSelectingURLs(const QList<QUrl>& urls,
                                                           std::function<void()> onFailure)
{
    // An empty list shows nothing and does not call `onFailure`.
    if (urls.isEmpty())
        return;
    const QUrl first = urls.first();
    if (!m_bus.isConnected()) {
        openContainingFolder(first, onFailure);
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls)
        uris << url.toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup id, which is left empty.
    call << uris << QString();
    // Asynchronous: a slow or absent file manager must not block the window.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, first, onFailure = std::move(onFailure)] {
                         if (watcher->isError())
                             openContainingFolder(first, onFailure);
                         watcher->deleteLater();
                     });
}
