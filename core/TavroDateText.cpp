/*
 * Formats a date and time in the default locale's medium style through a per-thread ICU formatter,
 * with a fixed English pattern as fallback.
 */
#include "TavroDateText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace TavroDateText {

QString mediumDateTime(const QDateTime& dateTime)
{
    // ICU formatters are not thread-safe; one per thread is cheap enough.
    thread_local std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kMedium, icu::Locale::getDefault()));
    // Being thread_local, a failed creation stays null, so that thread always uses this fallback.
    if (!formatter)
        return QLocale::c().toString(dateTime, QStringLiteral("MMM d, yyyy, h:mm:ss AP"));
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(dateTime.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace TavroDateText
