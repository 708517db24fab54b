/*
 * Gives each test a temporary folder, named by its canonical path, with a TavroDefaults over
 * settings.ini there; restartedDefaults() opens numbered copies of that file as a fresh start
 * would.
 */
#include "SettingsSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

// m_dir is declared before m_folder and m_defaults, so the folder exists when they are built.
SettingsSandbox::SettingsSandbox()
    : m_folder(QFileInfo(m_dir.path()).canonicalFilePath()),
      m_defaults(std::make_unique<TavroDefaults>(path(QStringLiteral("settings.ini"))))
{
}

QString SettingsSandbox::path(const QString& name) const
{
    return QDir(m_folder).filePath(name);
}

std::unique_ptr<TavroDefaults> SettingsSandbox::restartedDefaults()
{
    const QString copy = path(QStringLiteral("restart%1.ini").arg(++m_restarts));
    // The current object's writes are waited for first, so the copy holds them.
    m_defaults->waitForWrites();
    if (!QFile::copy(m_defaults->fileName(), copy))
        qFatal("cannot copy the settings file");
    return std::make_unique<TavroDefaults>(copy);
}

} // namespace TestSupport
