#include "TavroConsole.h"

#include <QRegularExpression>

#include <cstdio>

namespace TavroConsole {

void printLine(const QString& line)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|\\n|\\r"));
    const QByteArray bytes = QString(line).replace(lineBreaks, QStringLiteral(" ")).toUtf8() + '\n';
    // One locked write and flush per line: stdio locks the stream for each call.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace TavroConsole
