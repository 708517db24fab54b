#include "TavroPartialFileLedger.h"

#include "TavroJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using TavroJson::Json;

bool isRunning(qint64 process)
{
    if (process <= 0)
        return false;
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

QList<TavroPartialFileLedger::Entry> readEntries(const QString& ledgerPath)
{
    QFile file(ledgerPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<TavroPartialFileLedger::Entry> entries;
    try {
        const Json json = TavroJson::parse(file.readAll());
        if (!json.is_array())
            return {};
        for (const Json& element : json) {
            const auto path = element.find("path");
            const auto process = element.find("process");
            if (path == element.end() || !path->is_string() || process == element.end() ||
                !process->is_number_integer())
                continue;
            TavroPartialFileLedger::Entry entry;
            entry.path = QString::fromStdString(path->get<std::string>());
            entry.process = process->get<qint64>();
            const auto device = element.find("device");
            const auto inode = element.find("inode");
            const auto birth = element.find("birth");
            if (device != element.end() && inode != element.end() && device->is_number_unsigned() &&
                inode->is_number_unsigned()) {
                entry.identity = TavroPartialFileLedger::Identity{device->get<quint64>(),
                                                                  inode->get<quint64>(), std::nullopt};
                if (birth != element.end() && birth->is_number_integer())
                    entry.identity->birth = birth->get<qint64>();
            }
            entries.append(entry);
        }
    } catch (const std::exception&) {
        // A damaged ledger lists nothing; the next write replaces it.
        return {};
    }
    return entries;
}

bool writeEntries(const QString& ledgerPath, const QList<TavroPartialFileLedger::Entry>& entries)
{
    if (entries.isEmpty())
        return !QFileInfo::exists(ledgerPath) || QFile::remove(ledgerPath);
    Json json = Json::array();
    for (const auto& entry : entries) {
        Json element = Json::object();
        element["path"] = entry.path.toStdString();
        if (entry.identity) {
            element["device"] = entry.identity->device;
            element["inode"] = entry.identity->inode;
            if (entry.identity->birth)
                element["birth"] = *entry.identity->birth;
        }
        element["process"] = entry.process;
        json.push_back(std::move(element));
    }
    QDir().mkpath(QFileInfo(ledgerPath).absolutePath());
    QByteArray text;
    try {
        text = TavroJson::dump(json);
    } catch (const std::exception&) {
        return false;
    }
    QSaveFile file(ledgerPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

TavroPartialFileLedger::TavroPartialFileLedger(QString ledgerPath) : m_ledgerPath(std::move(ledgerPath)) {}

std::shared_ptr<TavroPartialFileLedger> TavroPartialFileLedger::shared()
{
    static const auto ledger = std::make_shared<TavroPartialFileLedger>(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .filePath(QStringLiteral("partial-files.json")));
    return ledger;
}

std::optional<TavroPartialFileLedger::Identity> TavroPartialFileLedger::identityOf(const QString& path)
{
    struct statx status {};
    if (path.isEmpty() || ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                                  STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    Identity identity{::makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, std::nullopt};
    if (status.stx_mask & STATX_BTIME)
        identity.birth = qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    return identity;
}

// Reads, changes and writes the ledger under a lock shared with other processes.
template <typename Change> bool TavroPartialFileLedger::change(Change change)
{
    QLockFile lock(m_ledgerPath + QStringLiteral(".lock"));
    QDir().mkpath(QFileInfo(m_ledgerPath).absolutePath());
    // A lock that cannot be had in time (a hung peer) must not stop an export.
    const bool locked = lock.tryLock(2000);
    QList<Entry> entries = readEntries(m_ledgerPath);
    const bool written = !change(entries) || writeEntries(m_ledgerPath, entries);
    if (locked)
        lock.unlock();
    return written;
}

bool TavroPartialFileLedger::record(const QString& path)
{
    const qint64 self = QCoreApplication::applicationPid();
    const auto identity = identityOf(path);
    const bool written = change([&](QList<Entry>& entries) {
        entries.removeIf([&](const Entry& e) { return e.path == path && e.process == self; });
        entries.append(Entry{path, identity, self});
        return true;
    });
    if (identity)
        m_confirmed.insert(path);
    else
        m_confirmed.remove(path);
    return written;
}

bool TavroPartialFileLedger::confirm(const QString& path)
{
    if (m_confirmed.contains(path))
        return true;
    const auto identity = identityOf(path);
    if (!identity)
        return false;
    const qint64 self = QCoreApplication::applicationPid();
    bool listed = false;
    const bool written = change([&](QList<Entry>& entries) {
        for (Entry& entry : entries)
            if (entry.path == path && entry.process == self) {
                entry.identity = identity;
                listed = true;
            }
        return listed;
    });
    if (!listed || !written)
        return false;
    m_confirmed.insert(path);
    return true;
}

void TavroPartialFileLedger::strike(const QString& path)
{
    m_confirmed.remove(path);
    const qint64 self = QCoreApplication::applicationPid();
    change([&](QList<Entry>& entries) {
        return entries.removeIf([&](const Entry& e) { return e.path == path && e.process == self; }) > 0;
    });
}

QList<TavroPartialFileLedger::Entry> TavroPartialFileLedger::entries() const
{
    return readEntries(m_ledgerPath);
}

int TavroPartialFileLedger::removeLeftovers()
{
    int removed = 0;
    change([&](QList<Entry>& entries) {
        const auto before = entries.size();
        entries.removeIf([&](const Entry& entry) {
            if (isRunning(entry.process))
                return false;
            // A file never seen cannot be told from one put there later: it stays.
            if (entry.identity && identityOf(entry.path) == entry.identity && removeEntry(entry.path))
                ++removed;
            return true;
        });
        return entries.size() != before;
    });
    return removed;
}
