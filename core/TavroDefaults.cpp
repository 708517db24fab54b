#include "TavroDefaults.h"

#include "TavroConsole.h"
#include "TavroFileWriter.h"
#include "TavroWriteQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QSettings>

namespace {

// Far beyond any value this application writes (the longest, 200 recent files,
// stays under 4 MiB even with the longest paths). A larger one is damage, and
// QSettings would parse it in full before the window could appear.
constexpr qint64 valueLimit = 16 * 1024 * 1024;

// Leaves the lines of a settings file that hold a value over valueLimit (one
// line per key) out of the file, which is kept as it was beside it, as
// "<name>.damaged". Nothing happens to a file of a sane size.
void setAsideOversizedValues(const QString& fileName)
{
    QFile file(fileName);
    if (file.size() <= valueLimit || !file.open(QIODevice::ReadOnly))
        return;
    QByteArray kept;
    QByteArray line;
    bool oversized = false;
    QStringList dropped;
    const auto endLine = [&] {
        if (oversized)
            dropped.append(QString::fromUtf8(line.left(line.indexOf('=')).left(80)));
        else
            kept += line + '\n';
        line.clear();
        oversized = false;
    };
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            return; // unreadable: QSettings reports it
        qsizetype start = 0;
        while (start < chunk.size()) {
            const qsizetype newline = chunk.indexOf('\n', start);
            const qsizetype end = newline < 0 ? chunk.size() : newline;
            // An oversized line keeps its start only, for naming its key.
            if (!oversized)
                line += chunk.mid(start, end - start);
            if (line.size() > valueLimit) {
                oversized = true;
                line.truncate(160);
            }
            if (newline < 0)
                break;
            endLine();
            start = newline + 1;
        }
    }
    if (!line.isEmpty())
        endLine();
    file.close();
    if (dropped.isEmpty())
        return;
    const QString damaged = fileName + QStringLiteral(".damaged");
    QFile::remove(damaged);
    if (!QFile::rename(fileName, damaged))
        return;
    QString reason;
    if (!TavroFileWriter::replaceName(fileName, kept, &reason)) {
        QFile::rename(damaged, fileName);
        TavroConsole::printLine(QStringLiteral("TavroDefaults: could not set aside damaged values of %1: %2")
                                    .arg(fileName, reason));
        return;
    }
    TavroConsole::printLine(QStringLiteral("TavroDefaults: set aside damaged values of %1 (%2), kept in %3")
                                .arg(fileName, dropped.join(QStringLiteral(", ")), damaged));
}

std::unique_ptr<QSettings> openSettings(const QString& fileName)
{
    auto settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    // Used on the writer thread: no lazy write of its own may run on the thread
    // that made it (writes are synced at once anyway).
    settings->moveToThread(nullptr);
    return settings;
}

QString standardFileName()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    return settings.fileName();
}

void apply(QSettings& settings, const QString& key, const std::optional<QVariant>& value)
{
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
}

} // namespace

// Touched on the writer thread only (and by the owner once that thread is idle).
struct TavroDefaults::Store {
    QString fileName;
    std::unique_ptr<QSettings> settings;
    // Background writes that have not reached the file yet, kept for the next attempt.
    QHash<QString, std::optional<QVariant>> unwritten;

    // Makes the change and writes the file. A waited-for change that fails is
    // taken back, so reads match the file; a background one waits for the next.
    bool write(const QString& key, const std::optional<QVariant>& value, bool takeBackOnFailure)
    {
        // QSettings writes through a link at its file's name, into whatever file the
        // link names: the link is replaced by a file of its own first, and while
        // that fails nothing is changed for QSettings to write (nor is a failed
        // object dropped, which writes as it goes).
        if (!TavroFileWriter::detachLink(fileName)) {
            if (!takeBackOnFailure)
                unwritten.insert(key, value);
            return false;
        }
        // QSettings keeps its first error for good; a fresh object tells whether
        // the next write gets through.
        if (settings->status() != QSettings::NoError)
            settings = openSettings(fileName);
        for (auto it = unwritten.cbegin(); it != unwritten.cend(); ++it)
            apply(*settings, it.key(), it.value());
        std::optional<QVariant> previous;
        if (settings->contains(key))
            previous = settings->value(key);
        apply(*settings, key, value);
        // setValue() cannot fail: only sync() finds a full disk or an unwritable file.
        settings->sync();
        if (settings->status() == QSettings::NoError) {
            unwritten.clear();
            return true;
        }
        if (takeBackOnFailure) {
            apply(*settings, key, previous);
            unwritten.remove(key);
        } else {
            unwritten.insert(key, value);
        }
        return false;
    }
};

TavroDefaults& TavroDefaults::standard()
{
    static TavroDefaults defaults(standardFileName());
    return defaults;
}

TavroDefaults::TavroDefaults(const QString& fileName)
    : m_fileName(fileName), m_store(std::make_shared<Store>())
{
    // Writes another instance queued for this file land before it is read (and
    // the queue, made first, outlives the standard instance).
    TavroWriteQueue::shared().waitForIdle();
    m_store->fileName = fileName;
    setAsideOversizedValues(fileName);
    m_store->settings = openSettings(fileName);
    for (const QString& key : m_store->settings->allKeys())
        m_values.insert(key, m_store->settings->value(key));
}

TavroDefaults::~TavroDefaults()
{
    waitForWrites();
}

std::optional<QByteArray> TavroDefaults::data(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

bool TavroDefaults::contains(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

bool TavroDefaults::setData(const QByteArray& value, const QString& key)
{
    return change(key, QVariant(value));
}

bool TavroDefaults::removeObject(const QString& key)
{
    if (!contains(key))
        return true;
    return change(key, std::nullopt);
}

bool TavroDefaults::change(const QString& key, const std::optional<QVariant>& value)
{
    std::optional<QVariant> previous;
    {
        const QMutexLocker lock(&m_mutex);
        if (m_values.contains(key))
            previous = m_values.value(key);
        if (value)
            m_values.insert(key, *value);
        else
            m_values.remove(key);
    }
    const auto store = m_store;
    QFuture<bool> written =
        TavroWriteQueue::shared().enqueue([store, key, value] { return store->write(key, value, true); });
    if (written.result())
        return true;
    // Reads match the file: the former entry comes back, unless a later change replaced it.
    const QMutexLocker lock(&m_mutex);
    const bool unchanged = value ? m_values.value(key) == *value : !m_values.contains(key);
    if (unchanged) {
        if (previous)
            m_values.insert(key, *previous);
        else
            m_values.remove(key);
    }
    return false;
}

void TavroDefaults::setDataLater(const QByteArray& value, const QString& key)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }
    const auto store = m_store;
    TavroWriteQueue::shared().enqueue([store, key, value] { store->write(key, QVariant(value), false); });
}

void TavroDefaults::waitForWrites()
{
    TavroWriteQueue::shared().waitForIdle();
}
