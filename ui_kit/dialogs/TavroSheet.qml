pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// A modal sheet centred in the window. It opens and closes only through
// `presented`: Escape and clicks outside never close it behind its model's back.
// It reads the style of the view that presents it. It takes the keyboard focus
// when it opens and holds it, however the sheet was opened: nothing behind it
// can take the focus while it is the topmost sheet; the control that has it
// shows its focus ring from the start. When it closes, the control that had
// the focus takes it back and shows its focus ring.
Popup {
    id: sheet

    property bool presented: false
    readonly property TavroStyleValue style: TavroStyle.value
    // Return presses this button while it is enabled; none: Return does nothing.
    property Button defaultButton: null
    // Escape presses this button while it is enabled; none: Escape does nothing.
    property Button cancelButton: null
    // What had the focus when the sheet was asked to open: any item.
    property var opener: null
    // The order in which the open sheets were opened: the highest is on top.
    property int openOrder: 0
    // The top edge where the sheet opened: it hangs from there while its height
    // changes (negative: not open, centred).
    property real openedTop: -1
    readonly property real centredTop: parent ? Math.round((parent.height - height) / 2) : 0

    // Its window's palette: in Qt 6.4 a popup made after the application
    // palette was set starts from the style's own light one, and assigning a
    // whole palette is ignored, so each colour is copied.
    function takeWindowPalette() {
        const from = sheet.parent ? sheet.parent.palette : null;
        if (!from)
            return;
        const roles = ["alternateBase", "base", "brightText", "button", "buttonText", "dark", "highlight",
                       "highlightedText", "light", "link", "linkVisited", "mid", "midlight", "placeholderText",
                       "shadow", "text", "toolTipBase", "toolTipText", "window", "windowText"];
        for (const group of ["active", "inactive", "disabled"])
            for (const role of roles)
                sheet.palette[group][role] = from[group][role];
    }
    function present() {
        takeWindowPalette();
        if (!opened) {
            opener = sheet.parent ? sheet.parent.Window.activeFocusItem : null;
            openOrder = topOrder() + 1;
        }
        open();
    }
    function giveFocusBack() {
        const item = opener;
        opener = null;
        // The keyboard's reason: the control shows its focus ring, whether the
        // sheet was opened by a click or a key, so the user sees where keys go.
        if (item && item.visible && item.enabled)
            item.forceActiveFocus(Qt.TabFocusReason);
        Qt.callLater(focusWindowIfLost);
    }
    // The sheets open in the overlay, each a scope with its opening order.
    function openSheetScopes() {
        const scopes = [];
        const overlay = sheet.parent;
        if (!overlay)
            return scopes;
        const popupItems = overlay.children;
        for (let i = 0; i < popupItems.length; ++i) {
            const popupItem = popupItems[i];
            if (!popupItem.visible)
                continue;
            const children = popupItem.children;
            for (let j = 0; j < children.length; ++j)
                if (children[j].tavroSheetOrder !== undefined)
                    scopes.push(children[j]);
        }
        return scopes;
    }
    function topOrder() {
        let top = 0;
        for (const other of openSheetScopes())
            if (other !== sheet.contentItem)
                top = Math.max(top, other.tavroSheetOrder);
        return top;
    }
    // Whether `item` lies in the overlay (this sheet, a sheet above it, a menu
    // or list it opened), not behind it.
    function inOverlay(item) {
        for (let up = item; up; up = up.parent)
            if (up === sheet.parent)
                return true;
        return false;
    }
    // The focus went behind the sheet (a menu that closed after opening it,
    // a view that took it back): the topmost sheet takes it again.
    function holdFocus() {
        if (!sheet.visible || topOrder() > sheet.openOrder)
            return;
        const window = sheet.parent ? sheet.parent.Window.window : null;
        const focused = window ? window.activeFocusItem : null;
        if (!focused || inOverlay(focused))
            return;
        const scope = sheet.contentItem;
        scope.forceActiveFocus(Qt.OtherFocusReason);
        // A scope with no focused control hands the focus to its first one.
        if (window.activeFocusItem === scope) {
            const first = scope.nextItemInFocusChain(true);
            if (first && inOverlay(first))
                first.forceActiveFocus(Qt.TabFocusReason);
        }
    }
    // The control that has the focus as the sheet opens shows its ring at once,
    // as after a Tab: a key pressed now (Space, Return) acts on it, so the user
    // sees where, however the sheet was opened.
    function showFocus() {
        const window = sheet.parent ? sheet.parent.Window.window : null;
        const focused = window ? window.activeFocusItem : null;
        if (focused && inOverlay(focused))
            showKeyboardFocus(focused);
    }
    // Any item; only controls tell a keyboard's focus by its reason.
    function showKeyboardFocus(item) {
        if (item.focusReason !== undefined)
            item.focusReason = Qt.TabFocusReason;
    }
    // When a menu opened the sheet, the focus was nowhere in particular: unless
    // another sheet took it, the window's first control takes it, so keys land.
    function focusWindowIfLost() {
        const window = sheet.parent ? sheet.parent.Window : null;
        if (!window || !window.contentItem)
            return;
        const focused = window.activeFocusItem;
        // The window itself, or the content of an application window, is nowhere.
        if (focused && focused.visible && focused.parent && focused.parent.parent)
            return;
        const next = window.contentItem.nextItemInFocusChain(true);
        if (next)
            next.forceActiveFocus(Qt.OtherFocusReason);
    }

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    // Never below the window's bottom edge, never above its top.
    y: openedTop < 0 ? centredTop : Math.max(0, Math.min(openedTop, (parent ? parent.height : 0) - height))
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 16
    // The sheet's content lives in this scope, so the keyboard stays inside.
    contentItem: FocusScope {
        // Tells the overlay's sheets apart from its other popups.
        readonly property int tavroSheetOrder: sheet.openOrder
        focus: true
        // Qt 6.4 passes a changed palette (light to dark) to the popup but not on
        // to its content.
        palette: sheet.palette
    }

    background: Rectangle {
        color: sheet.palette.window
        // A quarter of the foreground: visible on light and on dark palettes.
        border.color: sheet.style.frame
        radius: sheet.style.cornerRadius
    }

    // Shortcuts of the topmost sheet only: a sheet above takes the keys for itself.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && sheet.defaultButton !== null && sheet.defaultButton.enabled
                 && sheet.defaultButton.visible
        onActivated: sheet.defaultButton.clicked()
    }
    Shortcut {
        sequence: "Escape"
        enabled: sheet.opened && sheet.cancelButton !== null && sheet.cancelButton.enabled
                 && sheet.cancelButton.visible
        onActivated: sheet.cancelButton.clicked()
    }

    onPresentedChanged: presented ? present() : close()
    // Pinned once laid out at its opening size.
    onOpened: {
        openedTop = centredTop;
        showFocus();
    }
    onClosed: {
        openedTop = -1;
        giveFocusBack();
    }
    Connections {
        target: sheet.parent
        // A resized window centres the sheet afresh.
        function onHeightChanged() {
            if (sheet.openedTop >= 0)
                sheet.openedTop = sheet.centredTop;
        }
        function onPaletteChanged() {
            sheet.takeWindowPalette();
        }
    }
    Connections {
        target: sheet.visible && sheet.parent ? sheet.parent.Window.window : null
        function onActiveFocusItemChanged() {
            sheet.holdFocus();
        }
    }
    Component.onCompleted: if (presented) present()
    // A sheet whose presenter goes while it is open still hands the focus back.
    Component.onDestruction: if (visible) giveFocusBack()
}
