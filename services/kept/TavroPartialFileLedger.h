#pragma once

#include <QList>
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
class TavroPartialFileLedger {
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
    // file exists, else by confirm() once it does. False when the ledger cannot be written.
    bool record(const QString& path);
    // Takes the identity of a listed file that has appeared; true once it is known.
    bool confirm(const QString& path);
    // The file is complete, in its place or gone: it no longer needs cleaning.
    void strike(const QString& path);

    QList<Entry> entries() const;

    // Deletes every listed file of a process that no longer runs, when it still
    // has its listed identity, and strikes those entries off. A folder is removed
    // with what it holds. Returns how many were deleted.
    int removeLeftovers();

    // The identity of the directory entry itself (a link is not followed).
    static std::optional<Identity> identityOf(const QString& path);

private:
    template <typename Change> bool change(Change change);

    QString m_ledgerPath;
    // Paths of this ledger whose identity is known, so confirm() costs nothing after.
    QSet<QString> m_confirmed;
};
