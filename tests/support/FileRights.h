#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include "TestSupport.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <utility>

// Skips a test that this machine's file systems cannot run, for `reason` (a
// QString), or fails it when the run requires everything to run.
#define TAVRO_SKIP_BECAUSE(reason)                                                                           \
    do {                                                                                                     \
        const QByteArray why = (reason).toUtf8();                                                            \
        if (TestSupport::toolsRequired())                                                                    \
            QFAIL(why.constData());                                                                          \
        QSKIP(why.constData());                                                                              \
    } while (false)

// Real access rights for tests: ACLs, extended attributes, file flags, and work
// done as another user.
namespace TestSupport {

// Runs `work` in a forked child that has become `uid` with `gid` and the
// supplementary `groups` (so with no capability left) and gives what it returned.
// None when the child could not become that user, crashed or hung for a minute.
// Needs root; keep `work` to plain file calls, as the child is a copy of a process
// with threads.
std::optional<QByteArray> asUser(uid_t uid, gid_t gid, const QList<gid_t>& groups,
                                 const std::function<QByteArray()>& work);

// For as long as it lives, others may pass through `folder` and the folders
// above it up to the one holding the temporary folder (a test's throw-away
// home), so another user reaches the files a test made there.
class SearchableByOthers {
public:
    explicit SearchableByOthers(const QString& folder);
    ~SearchableByOthers();
    SearchableByOthers(const SearchableByOthers&) = delete;
    SearchableByOthers& operator=(const SearchableByOthers&) = delete;

private:
    QList<std::pair<QByteArray, mode_t>> m_changed;
};

// Every extended attribute of the file (the ACL among them), by name.
QMap<QByteArray, QByteArray> attributes(const QString& path);
// Sets one extended attribute; false when the file system refuses it.
bool setAttribute(const QString& path, const QByteArray& name, const QByteArray& value);

// Whether files in `folder` take user extended attributes and ACLs; the reason when not.
std::optional<QString> lacksAttributesOrAcls(const QString& folder);
// Runs setfacl -m with the entries (e.g. "u:65534:rw"); false when it fails.
bool addAclEntries(const QString& path, const QString& entries);
// The file's ACL as getfacl shows it, numbers for names and without the header.
QString acl(const QString& path);

// What replacing a file must keep of it, as noted before: its inode (which the
// replacement changes), owner, group and mode, its extended attributes (the ACL
// among them) and its ACL as getfacl shows it.
struct KeptRights {
    struct stat status {};
    QMap<QByteArray, QByteArray> attributes;
    QString acl;
};
// Gives the file `owner` and `group`, mode 640, read and write for `aclUser`
// through its ACL and a comment (user.comment), checks that they hold, and notes
// them in `noted`. It checks with QTest's macros: the caller stops when
// QTest::currentTestFailed().
void giveRightsToKeep(const QString& path, uid_t owner, gid_t group, uid_t aclUser, KeptRights* noted);
// Checks, one comparison each, that the file at `path` is a replacement of the
// noted one (another inode) that kept its owner, group, mode, attributes and ACL.
void compareKeptRights(const QString& path, const KeptRights& noted);

// Whether this process may open the file for writing, as `uid` with `gid` and `groups`.
bool userMayWrite(const QString& path, uid_t uid, gid_t gid, const QList<gid_t>& groups = {});

// Sets flags with chattr ("+i", "+a"); false when the file system lacks them.
// The test clears them with clearFlags() before its folder goes.
bool setFlags(const QString& path, const QString& flags);
void clearFlags(const QString& path);

// A FAT file system in a 64 MB image, mounted at `folder` through FUSE for as
// long as it lives (fusefat, with mkfs.vfat from dosfstools). `allowOthers` lets
// other users in. Needs /dev/fuse and the right to mount.
class FatMount {
public:
    FatMount(const QString& image, const QString& folder, bool allowOthers = false);
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;
    // Why it is not mounted; none when it is.
    std::optional<QString> failure() const { return m_failure; }
    // Whether mkfs.vfat and fusefat are installed.
    static bool toolsInstalled();

private:
    QString m_folder;
    bool m_mounted = false;
    std::optional<QString> m_failure;
};

} // namespace TestSupport
