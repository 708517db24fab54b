import QtQuick

// The widths of a file row at a font. The columns' widths come from the font,
// not from a row's own texts, so the columns line up from row to row: room for
// the widest measurements and settings a file can have. The window sizes
// itself by the same figures before any row exists.
QtObject {
    property alias font: fontMetrics.font
    readonly property FontMetrics metrics: FontMetrics {
        id: fontMetrics
    }

    // Type, RMS and peak, each after a symbol.
    readonly property real sourceWidth: Math.ceil(3 * 15 + 2 * 10 + metrics.advanceWidth("OPUS")
                                                  + metrics.advanceWidth("RMS -99.9 dB")
                                                  + metrics.advanceWidth("Peak -99.9 dB"))
    // The settings summary after its symbol, and the settings button.
    readonly property real outputWidth: Math.ceil(15 + metrics.advanceWidth("Integrated Loudness -70.0 LUFS") + 4 + 24)
    // A whole row: padding, artwork, source, arrow, output, state and close
    // columns, and the spacing between them.
    readonly property real rowWidth: 16 + 48 + 10 + sourceWidth + 10 + 140 + 10 + outputWidth + 10 + 31 + 10 + 24
}
