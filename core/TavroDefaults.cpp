#include "TavroDefaults.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

std::unique_ptr<QSettings> openSettings(const QString& fileName)
{
    return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

QString standardFileName()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    return settings.fileName();
}

} // namespace

TavroDefaults& TavroDefaults::standard()
{
    static TavroDefaults defaults(standardFileName());
    return defaults;
}

TavroDefaults::TavroDefaults(const QString& fileName)
    : m_fileName(fileName), m_settings(openSettings(fileName))
{
}

TavroDefaults::~TavroDefaults() = default;

std::optional<QByteArray> TavroDefaults::data(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

bool TavroDefaults::contains(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

bool TavroDefaults::setData(const QByteArray& value, const QString& key)
{
    const QMutexLocker lock(&m_mutex);
    recoverFromError();
    std::optional<QVariant> previous;
    if (m_settings->contains(key))
        previous = m_settings->value(key);
    m_settings->setValue(key, value);
    return writeThrough(key, previous);
}

bool TavroDefaults::removeObject(const QString& key)
{
    const QMutexLocker lock(&m_mutex);
    recoverFromError();
    if (!m_settings->contains(key))
        return true;
    const std::optional<QVariant> previous = m_settings->value(key);
    m_settings->remove(key);
    return writeThrough(key, previous);
}

bool TavroDefaults::writeThrough(const QString& key, const std::optional<QVariant>& previous)
{
    // QSettings writes lazily and setValue() cannot fail: only sync() finds a full
    // disk or an unwritable file.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    // Put the former entry back so reads match the file.
    if (previous)
        m_settings->setValue(key, *previous);
    else
        m_settings->remove(key);
    return false;
}

void TavroDefaults::recoverFromError()
{
    // QSettings keeps its first error for good; a fresh object tells whether the
    // next write gets through.
    if (m_settings->status() != QSettings::NoError)
        m_settings = openSettings(m_fileName);
}
