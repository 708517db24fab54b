/*
 * Gives each gain method its picker label and help text, and lists the methods in the order of
 * gainTypeTable.
 */
#include "GainType.h"

namespace GainTypes {

QString title(GainType type)
{
    switch (type) {
    case GainType::ebu:
        return QStringLiteral("Loudness");
    case GainType::rms:
        return QStringLiteral("Volume");
    case GainType::peak:
        // Peak leaves the switch, so the fallback return serves it and any value outside the enum.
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
    // Copied from the table in its order: EBU, RMS, Peak.
    const auto cases = gainTypeTable.allCases();
    return {cases.begin(), cases.end()};
}

} // namespace GainTypes
