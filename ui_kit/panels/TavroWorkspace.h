#pragma once

#include <QDBusConnection>
#include <QList>
#include <QUrl>

#include <functional>

// The desktop's file manager, as far as the application asks anything of it.
// The shared instance is the system's; tests install their own.
class TavroWorkspace {
public:
    virtual ~TavroWorkspace() = default;

    // Shows the files selected in a file-manager window. `onFailure` runs, on
    // the main thread and possibly later, when nothing could show them: the
    // caller tells the user, who would otherwise see nothing happen.
    virtual void activateFileViewerSelectingURLs(const QList<QUrl>& urls,
                                                 std::function<void()> onFailure = {}) = 0;

    static TavroWorkspace& shared();
    // Replaces the shared instance; nullptr restores the system's. The caller keeps ownership.
    static void setShared(TavroWorkspace* workspace);
};

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems),
// without waiting for it. When no file manager answers, opens the folder of the
// first file through the desktop's URL handler instead; it fails when there is
// none either (no opener such as xdg-open).
class TavroSystemWorkspace : public TavroWorkspace {
public:
    explicit TavroSystemWorkspace(const QDBusConnection& bus = QDBusConnection::sessionBus());

    void activateFileViewerSelectingURLs(const QList<QUrl>& urls,
                                         std::function<void()> onFailure = {}) override;

private:
    QDBusConnection m_bus;
};
