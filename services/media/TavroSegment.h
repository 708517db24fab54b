#pragma once

// One time range of a source, with what to do with it when it is written out.
struct TavroSegment {
    // Seconds in the source.
    double start = 0;
    double end = 0;
    // Linear factor: 1 keeps the level, 0.5 lowers it by about 6 dB.
    double volume = 1;
    bool fadeIn = false;
    double fadeInDuration = 0;
    bool fadeOut = false;
    double fadeOutDuration = 0;

    double length() const { return end - start; }

    friend bool operator==(const TavroSegment&, const TavroSegment&) = default;
};
