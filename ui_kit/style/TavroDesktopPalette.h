#pragma once

class QPalette;

// Makes the desktop's palette (what its platform theme gives, or Qt's own
// where there is none) the application palette, set explicitly. Qt Quick's
// controls start from their style's own light palette and take the
// application's only when it is set while their window exists; without this a
// dark scheme gives the kit's white text on the controls' light window.
class TavroDesktopPalette {
public:
    // Call once the window exists.
    static void adopt();
    // `palette` with every colour of every group marked as set.
    static QPalette explicitCopy(const QPalette& palette);
};
