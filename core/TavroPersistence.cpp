#include "TavroPersistence.h"

#include "TavroConsole.h"
#include "TavroEncryption.h"
#include "TavroError.h"

#include <cmath>

namespace TavroPersistence {
namespace detail {
namespace {

// The JSON writer would turn NaN and infinity into null, a value that then no
// longer reads back; refuse them as the platform's encoder does.
void requireFiniteNumbers(const TavroJson::Json& json)
{
    if (json.is_number_float() && !std::isfinite(json.get<double>()))
        throw PlatformError(
            QStringLiteral("Unable to encode %1 directly in JSON.")
                .arg(std::isnan(json.get<double>()) ? QStringLiteral("nan") : QStringLiteral("infinity")));
    if (json.is_structured())
        for (const auto& element : json)
            requireFiniteNumbers(element);
}

} // namespace

QByteArray encodeJson(const TavroJson::Json& json)
{
    requireFiniteNumbers(json);
    return TavroJson::dump(json);
}

QByteArray seal(const QByteArray& bytes)
{
    return TavroEncryption::encrypt(bytes);
}

QByteArray open(const QByteArray& bytes)
{
    return TavroEncryption::decrypt(bytes);
}

QString reportFailure(const char* operation, const QString& typeName, const std::exception& error)
{
    const QString reason = localizedDescription(error);
    TavroConsole::printLine(QStringLiteral("TavroPersistence.") + QString::fromUtf8(operation) +
                            QLatin1Char('(') + typeName + QStringLiteral(") failed: ") + reason);
    return reason;
}

} // namespace detail

void remove(const QString& key, TavroDefaults& defaults)
{
    defaults.removeObject(key);
}

} // namespace TavroPersistence
