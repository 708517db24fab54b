/*
 * Opens a folder through the freedesktop FileManager1 ShowFolders call on the session bus. It
 * falls back to QDesktopServices when no bus is connected or the call returns an error. openURL
 * passes straight to QDesktopServices.
 */
#include "TavroWorkspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>

namespace TavroWorkspace {

void openFolder(const QUrl& folder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    // ShowFolders takes a list of URIs and a startup id, sent here as an empty string.
    call << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a slow or missing file manager never blocks the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher is the lambda's context and deletes itself after the reply, error or not.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* w) {
                         if (QDBusPendingReply<> reply = *w; reply.isError())
                             QDesktopServices::openUrl(folder);
                         w->deleteLater();
                     });
}

bool openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace TavroWorkspace
