#include "GainType.h"

#include <QHash>

namespace GainTypes {

QString rawValue(GainType type)
{
    switch (type) {
    case GainType::ebu:
        return QStringLiteral("EBU");
    case GainType::rms:
        return QStringLiteral("RMS");
    case GainType::peak:
        break;
    }
    return QStringLiteral("Peak");
}

std::optional<GainType> fromRawValue(const QString& text)
{
    for (const GainType type : allCases())
        if (rawValue(type) == text)
            return type;
    return std::nullopt;
}

QString title(GainType type)
{
    switch (type) {
    case GainType::ebu:
        return QStringLiteral("Loudness");
    case GainType::rms:
        return QStringLiteral("Volume");
    case GainType::peak:
        break;
    }
    return QStringLiteral("Peak Limit");
}

QString detail(GainType type)
{
    switch (type) {
    case GainType::ebu:
        return QStringLiteral("Matches perceived loudness across tracks (broadcast standard)");
    case GainType::rms:
        return QStringLiteral("Adjusts overall volume level (best for most music)");
    case GainType::peak:
        break;
    }
    return QStringLiteral("Prevents clipping by limiting maximum volume");
}

QList<GainType> allCases()
{
    return {GainType::ebu, GainType::rms, GainType::peak};
}

} // namespace GainTypes

size_t qHash(GainType type, size_t seed) noexcept
{
    return qHash(GainTypes::rawValue(type), seed);
}
