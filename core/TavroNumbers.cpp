/*
 * Formats and parses numbers without regard to the process locale. Formatting goes through
 * std::to_chars, which does not consult the locale. Float parsing goes through strtod_l and
 * strtof_l with one "C" locale object made on first use and kept for the process. The float
 * parsers first pass the text through asciiForParse, and every parser requires the whole text to
 * be consumed. Integer parsing is done by hand over UTF-16 digits.
 */
#include "TavroNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace TavroNumbers {
namespace {

locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

template <typename T> QString shortest(T value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[512];
    // Fixed format without a precision gives the shortest round-trip digits, so 1e-5 becomes
    // "0.00001". The 512-byte buffer holds even the largest double written out in full.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Whole values print with no point, so 7 becomes "7.0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Shared by the float parsers: the text must be plain ASCII and start with no blank.
std::optional<QByteArray> asciiForParse(QStringView text)
{
    // strtod would skip leading blanks on its own, so they are rejected here. Trailing text is
    // caught afterwards by the end check.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        // Non-ASCII can't be narrowed to one char, and a NUL would end the C string early.
        if (c.unicode() == 0 || c.unicode() > 0x7f)
            return std::nullopt;
        bytes.append(static_cast<char>(c.unicode()));
    }
    return bytes;
}

} // namespace

QString formatFixed(double value, int decimals)
{
    // std::to_chars with a precision is printf in the C locale, ties rounded as
    // printf rounds them ("%.1f" of -3.25 is "-3.2").
    if (!std::isfinite(value))
        return shortest(value);
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars fails only when the text doesn't fit the buffer, and then QString::asprintf formats
    // it instead.
    if (result.ec != std::errc())
        return QString::asprintf("%.*f", decimals, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString shortestFloat(float value)
{
    return shortest(value);
}

QString shortestDouble(double value)
{
    return shortest(value);
}

std::optional<double> parseCDouble(QStringView text)
{
    const auto bytes = asciiForParse(text);
    if (!bytes)
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes->constData(), &end, cLocale());
    // Trailing characters, or nothing parsed at all, leave end short of the last byte.
    if (end != bytes->constData() + bytes->size())
        return std::nullopt;
    return value;
}

std::optional<float> parseCFloat(QStringView text)
{
    const auto bytes = asciiForParse(text);
    if (!bytes)
        return std::nullopt;
    char* end = nullptr;
    const float value = strtof_l(bytes->constData(), &end, cLocale());
    if (end != bytes->constData() + bytes->size())
        return std::nullopt;
    return value;
}

std::optional<qint64> parseCInt64(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // An empty text or a lone sign is rejected.
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the negative side so INT64_MIN fits.
    qint64 value = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checking before multiplying keeps value * 10 - digit at or above min. With value
        // -922337203685477580, digit 8 passes and yields min, while digit 9 gives a bound of
        // -922337203685477579, because division truncates toward zero, so it is rejected.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Unsigned "9223372036854775808" reaches min but has no positive counterpart.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace TavroNumbers
