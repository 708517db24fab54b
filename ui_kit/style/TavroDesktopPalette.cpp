/*
 * Copies the current application palette brush by brush into a new palette, which marks each role
 * as set, and installs that copy as the application palette.
 */
#include "TavroDesktopPalette.h"

#include <QGuiApplication>
#include <QPalette>

void TavroDesktopPalette::adopt()
{
    QGuiApplication::setPalette(explicitCopy(QGuiApplication::palette()));
}

QPalette TavroDesktopPalette::explicitCopy(const QPalette& palette)
{
    QPalette copy;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            // NoRole is skipped because it names no colour.
            if (r != QPalette::NoRole)
                copy.setBrush(g, r, palette.brush(g, r));
        }
    return copy;
}
