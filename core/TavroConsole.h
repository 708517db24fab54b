#pragma once

#include <QString>

// Lines for standard output: the failures no user is meant to see, which are
// printed there and not logged.
namespace TavroConsole {

// Writes `line` as UTF-8 with one newline and flushes, so it is never held back
// in a buffer or torn by another thread's line. Line breaks inside it become
// blanks: every message stays one line.
void printLine(const QString& line);

} // namespace TavroConsole
