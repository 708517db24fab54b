#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds the ffmpeg and ffprobe executables: the tool directory when one is set,
// else the application's own folder, then <prefix>/libexec/vezuda, then the
// absolute entries of PATH.
namespace ToolLocator {

// The folders searched when no tool directory is set, in order.
QStringList defaultSearchPath();

// The executable for `name`; throws TavroError::toolNotExist when none is found.
// With a tool directory the path is returned without an existence test (a
// missing file then fails at launch). `searchPath` replaces the default list.
QString find(const QString& name, const std::optional<QString>& toolDirectory,
             const std::optional<QStringList>& searchPath = std::nullopt);

} // namespace ToolLocator
