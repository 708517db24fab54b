#pragma once

#include "TavroDefaults.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A throw-away folder holding a settings file, for tests of what the
// application keeps. The folder path is canonical, as resolved bookmarks are.
class SettingsSandbox {
public:
    SettingsSandbox();

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_folder; }
    QString path(const QString& name) const;
    TavroDefaults& defaults() { return *m_defaults; }

    // A new settings object over a copy of the file, as after a restart.
    std::unique_ptr<TavroDefaults> restartedDefaults();

private:
    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<TavroDefaults> m_defaults;
    int m_restarts = 0;
};

} // namespace TestSupport
