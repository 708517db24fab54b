#pragma once

#include "TavroEnumTable.h"

// Constant or variable bitrate. The raw text is the title shown to the user.
enum class TavroBitrateMode { CBR, VBR };

inline constexpr auto tavroBitrateModeTable =
    makeEnumTable<TavroBitrateMode>("TavroBitrateMode", {{TavroBitrateMode::CBR, u"Constant bit rate"},
                                                         {TavroBitrateMode::VBR, u"Variable bit rate"}});
constexpr const auto& tavroEnumTable(TavroBitrateMode)
{
    return tavroBitrateModeTable;
}

inline size_t qHash(TavroBitrateMode mode, size_t seed = 0) noexcept
{
    return tavroBitrateModeTable.hash(mode, seed);
}
