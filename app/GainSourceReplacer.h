#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Puts a finished export in place of its source file without ever risking the
// source: the output is written beside the source under a hidden name and then
// renamed over it in one atomic step.
namespace GainSourceReplacer {

// The file the source really is (links followed).
QString targetPath(const QUrl& source);

// A free hidden name in the folder of the file the source really is, with the
// extension the entry shows (a link's own, not its target's), so the tool
// writes the container the user sees: the ledger's scratch name
// "<folder>/.<name>.<UUID>.<ext>".
QUrl temporaryOutputURL(const QUrl& source, const QString& extension);

// Renames `output` over the source, with the source's permission bits. Refuses a
// missing or empty output (TavroError::dataIsEmpty). Throws PlatformError when the
// rename fails; the source is then untouched and the output still there.
void replace(const QUrl& source, const QUrl& output);

// The rename step, replaceable so tests can make it fail. Returns 0 or an errno.
using RenameFunction = std::function<int(const QString& from, const QString& to)>;
void setRenameFunction(RenameFunction function);

} // namespace GainSourceReplacer
