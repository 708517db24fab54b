#pragma once

#include "TavroEnumTable.h"

#include <QList>
#include <QString>

#include <optional>

// The gain method: EBU R128 loudness normalisation, a fixed gain to a target mean
// (RMS) level, or a fixed gain to a target maximum (peak) level. Declaration
// order is the order the method picker shows.
enum class GainType { ebu, rms, peak };

// "EBU", "RMS", "Peak": the stored form.
inline constexpr auto gainTypeTable = makeEnumTable<GainType>("GainType", {
                                                                              {GainType::ebu, u"EBU"},
                                                                              {GainType::rms, u"RMS"},
                                                                              {GainType::peak, u"Peak"},
                                                                          });
constexpr const auto& tavroEnumTable(GainType)
{
    return gainTypeTable;
}

namespace GainTypes {

inline QString rawValue(GainType type)
{
    return gainTypeTable.rawValue(type);
}
// Exact, case-sensitive match of a raw value.
inline std::optional<GainType> fromRawValue(const QString& text)
{
    return gainTypeTable.fromRawValue(text);
}
// Short label of the method.
QString title(GainType type);
// Help text shown beside the label.
QString detail(GainType type);
QList<GainType> allCases();

} // namespace GainTypes

// Hashes the raw value.
inline size_t qHash(GainType type, size_t seed = 0) noexcept
{
    return gainTypeTable.hash(type, seed);
}
