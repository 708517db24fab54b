#include "TavroPartialFileLedger.h"

#include "TavroFileWriter.h"
#include "TavroJson.h"
#include "TavroWriteQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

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
    return TavroFileWriter::writeAll(ledgerPath, text);
}

// Reads, changes and writes the ledger under a lock shared with other processes.
template <typename Change> bool change(const QString& ledgerPath, Change change)
{
    QLockFile lock(ledgerPath + QStringLiteral(".lock"));
    QDir().mkpath(QFileInfo(ledgerPath).absolutePath());
    // A lock that cannot be had in time (a hung peer) must not stop an export.
    const bool locked = lock.tryLock(2000);
    QList<TavroPartialFileLedger::Entry> entries = readEntries(ledgerPath);
    const bool written = !change(entries) || writeEntries(ledgerPath, entries);
    if (locked)
        lock.unlock();
    return written;
}

bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

TavroPartialFileLedger::TavroPartialFileLedger(QString ledgerPath) : m_ledgerPath(std::move(ledgerPath))
{
    // Made first, the queue outlives the shared ledger, whose last strikes it still writes.
    TavroWriteQueue::shared();
}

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

QString TavroPartialFileLedger::scratchPath(const QString& finalPath)
{
    const QFileInfo info(finalPath);
    QString name = QLatin1Char('.') + info.completeBaseName() + QLatin1Char('.') +
                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

bool TavroPartialFileLedger::isScratchPath(const QString& path)
{
    static const QRegularExpression form(
        QStringLiteral("^\\..*\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}(\\.[^.]+)?$"));
    return form.match(QFileInfo(path).fileName()).hasMatch();
}

QFuture<bool> TavroPartialFileLedger::recordInBackground(const QString& path)
{
    const qint64 self = QCoreApplication::applicationPid();
    const auto identity = identityOf(path);
    m_listed.insert(path);
    if (identity)
        m_confirmed.insert(path);
    else
        m_confirmed.remove(path);
    return TavroWriteQueue::shared().enqueue([ledgerPath = m_ledgerPath, path, identity, self] {
        return change(ledgerPath, [&](QList<Entry>& entries) {
            entries.removeIf([&](const Entry& e) { return e.path == path && e.process == self; });
            entries.append(Entry{path, identity, self});
            return true;
        });
    });
}

bool TavroPartialFileLedger::record(const QString& path)
{
    return recordInBackground(path).result();
}

bool TavroPartialFileLedger::confirm(const QString& path)
{
    if (m_confirmed.contains(path))
        return true;
    if (!m_listed.contains(path))
        return false;
    const auto identity = identityOf(path);
    if (!identity)
        return false;
    m_confirmed.insert(path);
    const qint64 self = QCoreApplication::applicationPid();
    TavroWriteQueue::shared().enqueue([ledgerPath = m_ledgerPath, path, identity, self] {
        change(ledgerPath, [&](QList<Entry>& entries) {
            bool listed = false;
            for (Entry& entry : entries)
                if (entry.path == path && entry.process == self) {
                    entry.identity = identity;
                    listed = true;
                }
            return listed;
        });
    });
    return true;
}

void TavroPartialFileLedger::strike(const QString& path)
{
    m_listed.remove(path);
    m_confirmed.remove(path);
    const qint64 self = QCoreApplication::applicationPid();
    TavroWriteQueue::shared().enqueue([ledgerPath = m_ledgerPath, path, self] {
        change(ledgerPath, [&](QList<Entry>& entries) {
            return entries.removeIf([&](const Entry& e) { return e.path == path && e.process == self; }) > 0;
        });
    });
}

QList<TavroPartialFileLedger::Entry> TavroPartialFileLedger::entries() const
{
    TavroWriteQueue::shared().waitForIdle();
    return readEntries(m_ledgerPath);
}

int TavroPartialFileLedger::removeLeftovers()
{
    return TavroWriteQueue::shared()
        .enqueue([ledgerPath = m_ledgerPath] {
            int removed = 0;
            change(ledgerPath, [&](QList<Entry>& entries) {
                const auto before = entries.size();
                entries.removeIf([&](const Entry& entry) {
                    if (isRunning(entry.process))
                        return false;
                    const auto identity = identityOf(entry.path);
                    // A file seen while listed goes only while it is still that file. One never
                    // seen cannot be told from one put there later, so it stays, unless its
                    // name is a scratch name, which nobody else makes.
                    const bool ours =
                        entry.identity ? identity == entry.identity : identity && isScratchPath(entry.path);
                    if (ours && removeEntry(entry.path))
                        ++removed;
                    return true;
                });
                return entries.size() != before;
            });
            return removed;
        })
        .result();
}
