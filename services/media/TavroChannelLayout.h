#pragma once

#include "TavroEnumTable.h"

#include <QString>

// An output channel layout. The raw text is the title shown to the user.
// `Auto` chooses none: conversion keeps the source's layout, trimming and
// segment export write two channels.
enum class TavroChannelLayout { Auto, mono, stereo, stereo_3_0, stereo_lfe, surround_5_1, surround_7_1 };

inline constexpr auto tavroChannelLayoutTable = makeEnumTable<TavroChannelLayout>(
    "TavroChannelLayout", {
                              {TavroChannelLayout::Auto, u"Auto"},
                              {TavroChannelLayout::mono, u"Mono"},
                              {TavroChannelLayout::stereo, u"Stereo"},
                              {TavroChannelLayout::stereo_3_0, u"3.0"},
                              {TavroChannelLayout::stereo_lfe, u"2.1"},
                              {TavroChannelLayout::surround_5_1, u"5.1(side)"},
                              {TavroChannelLayout::surround_7_1, u"7.1(wide)"},
                          });
constexpr const auto& tavroEnumTable(TavroChannelLayout)
{
    return tavroChannelLayoutTable;
}

namespace TavroChannelLayouts {

// The layout name ffmpeg takes: "stereo" for Auto, else "mono" ... "7.1(wide)".
QString ffmpegName(TavroChannelLayout layout);
// 2 for Auto.
int channelCount(TavroChannelLayout layout);
// The Core Audio layout tag (tag in the high 16 bits, channel count in the low);
// kept with the table, read by nothing.
quint32 layoutTag(TavroChannelLayout layout);

} // namespace TavroChannelLayouts

inline size_t qHash(TavroChannelLayout layout, size_t seed = 0) noexcept
{
    return tavroChannelLayoutTable.hash(layout, seed);
}
