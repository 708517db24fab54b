#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// The files this application is writing that are not complete yet, listed in a
// small file so that a crash or a kill leaves none of them behind for good. A
// writer lists its file before its tool starts and strikes it off once the file
// is complete, renamed into place or removed; the next start deletes what is
// still listed. A file is known by its identity (device, inode, birth time), so a
// file that someone has since put at the same path is never touched. Main thread only; several
// processes may share one ledger.
class TavroPartialFileLedger : public QObject {
    Q_OBJECT
public:
    // Device and inode, and the birth time where the file system keeps one: an
    // inode number freed by a deletion is soon given to the next new file.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        std::optional<qint64> birth; // nanoseconds since the epoch
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct Entry {
        QString path;
        // None until the file exists.
        std::optional<Identity> identity;
        // The process that writes it.
        qint64 process = 0;
    };

    explicit TavroPartialFileLedger(QString ledgerPath);

    // The application's ledger, "partial-files.json" in its data folder.
    static std::shared_ptr<TavroPartialFileLedger> shared();

    QString ledgerPath() const { return m_ledgerPath; }

    // Lists `path` as written by this process. Its identity is taken now when the
    // file exists, else by confirm() once it does. The future tells, once the
    // ledger file holds it, whether it could be written: a writer awaits it before
    // its tool starts. A failed write is logged and announced by unwritten(); the
    // writer may go on without it.
    QFuture<bool> recordInBackground(const QString& path);
    // recordInBackground(), waited for.
    bool record(const QString& path);
    // Takes the identity of a listed file that has appeared; true once it is known.
    // The ledger file learns it in the background.
    bool confirm(const QString& path);
    // The file is complete, in its place or gone: it no longer needs cleaning.
    void strike(const QString& path);

    // What the ledger file lists once the writes queued so far have landed.
    QList<Entry> entries() const;

    // Deletes every listed file of a process that no longer runs, when it still
    // has its listed identity or is a scratch name never seen, and when it is of a
    // kind this application makes: a scratch file, or a UUID-named folder directly
    // in the temporary folder, removed with what it holds. Anything else is left
    // alone. An entry is struck off once its file is gone, and stays listed while
    // its removal fails. Returns how many were deleted.
    int removeLeftovers();

    // The identity of the directory entry itself (a link is not followed).
    static std::optional<Identity> identityOf(const QString& path);

    // A hidden name beside `finalPath` that only this application makes:
    // "<folder>/.<base>.<UUID>.<ext>" (no ".<ext>" when the final name has none),
    // so a tool writing it picks the container of the final name. <base> is
    // shortened, whole characters at a time, so that the name fits in 255 bytes.
    static QString scratchPath(const QString& finalPath);
    static bool isScratchPath(const QString& path);
    // The final path a scratch path stands for (its name part as shortened);
    // any other path unchanged. Messages name the file the user knows.
    static QString finalPath(const QString& path);

Q_SIGNALS:
    // A file could not be listed, so a crash would leave it behind: `reason`
    // names the ledger file and the system's reason.
    void unwritten(const QString& reason);

private:
    QFuture<QString> queueRecord(const QString& path);

    QString m_ledgerPath;
    // Paths this ledger listed, and those whose identity it knows, so confirm()
    // costs nothing after.
    QSet<QString> m_listed;
    QSet<QString> m_confirmed;
};
