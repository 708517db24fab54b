#pragma once

// Header only: it needs tavro_services, which the support library does not link
// but every engine test does.

#include "AudioFixtures.h"
#include "TestSupport.h"
#include "engine/FFMpegService.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// What the engine tests share: the system's ffmpeg and ffprobe, fixtures made
// once at the start, a folder for what the engine writes, a folder for fake or
// logging tools, and the engine's tool folder reset before and after.
class EngineFixture {
public:
    EngineFixture() { FFMpegService::setToolDirectory(std::nullopt); }
    ~EngineFixture() { FFMpegService::setToolDirectory(std::nullopt); }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    // For initTestCase. Without the system's tools nothing is made and
    // haveTools() stays false (the tests that need them skip). Otherwise makes
    // the named fixtures, and with `loggingTools` tools that log their calls in
    // toolsPath(). False, with the reason in `error`, when something could not be made.
    bool setUp(const QStringList& fixtures, QString* error, bool loggingTools = false)
    {
        if (!m_fixtures.isValid() || !m_outputs.isValid() || !m_tools.isValid()) {
            *error = QStringLiteral("no temporary folders");
            return false;
        }
        if (!haveSystemTools())
            return true;
        if (!makeFixtures(m_fixtures.path(), fixtures, error))
            return false;
        if (loggingTools && !makeLoggingTools(m_tools.path())) {
            *error = QStringLiteral("the logging tools could not be made");
            return false;
        }
        m_haveTools = true;
        return true;
    }

    bool haveTools() const { return m_haveTools; }
    QString fixture(const QString& name) const { return m_fixtures.filePath(name); }
    QString output(const QString& name) const { return m_outputs.filePath(name); }
    QString toolsPath() const { return m_tools.path(); }

private:
    QTemporaryDir m_fixtures;
    QTemporaryDir m_outputs;
    QTemporaryDir m_tools;
    bool m_haveTools = false;
};

} // namespace TestSupport
