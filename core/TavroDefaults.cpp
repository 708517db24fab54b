#include "TavroDefaults.h"

#include "TavroFileWriter.h"
#include "TavroWriteQueue.h"

#include <QCoreApplication>
#include <QFuture>
#include <QSettings>

namespace {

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
