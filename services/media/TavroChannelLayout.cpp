/*
 * Maps each channel layout to the name ffmpeg takes and to a packed tag; `channelCount` derives
 * its answer from that tag. In both mappings `Auto` is treated as stereo.
 */
#include "TavroChannelLayout.h"

namespace TavroChannelLayouts {

QString ffmpegName(TavroChannelLayout layout)
{
    switch (layout) {
    case TavroChannelLayout::Auto:
    case TavroChannelLayout::stereo:
        return QStringLiteral("stereo");
    case TavroChannelLayout::mono:
        return QStringLiteral("mono");
    case TavroChannelLayout::stereo_3_0:
        return QStringLiteral("3.0");
    case TavroChannelLayout::stereo_lfe:
        return QStringLiteral("2.1");
    case TavroChannelLayout::surround_5_1:
        return QStringLiteral("5.1(side)");
    case TavroChannelLayout::surround_7_1:
        // Falls through to the return after the switch, so any value outside the enumerators also
        // gets "7.1(wide)".
        break;
    }
    return QStringLiteral("7.1(wide)");
}

int channelCount(TavroChannelLayout layout)
{
    // The count is the tag's low 16 bits: 0x7C0006 gives 6. Because 3.0 and 2.1 share the tag
    // 0x720003, both give 3.
    return static_cast<int>(layoutTag(layout) & 0xFFFF);
}

quint32 layoutTag(TavroChannelLayout layout)
{
    switch (layout) {
    case TavroChannelLayout::Auto:
    case TavroChannelLayout::stereo:
        return 0x650002;
    case TavroChannelLayout::mono:
        return 0x640001;
    case TavroChannelLayout::stereo_3_0:
    case TavroChannelLayout::stereo_lfe:
        return 0x720003;
    case TavroChannelLayout::surround_5_1:
        return 0x7C0006;
    case TavroChannelLayout::surround_7_1:
        break;
    }
    // Reached by surround_7_1 and by any value outside the enumerators; the low 16 bits give 8
    // channels.
    return 0x800008;
}

} // namespace TavroChannelLayouts
