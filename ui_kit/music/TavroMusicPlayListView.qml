pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// The tracks of the chosen playlist (or of the whole library). Clicks and keys
// select tracks by the rule of every list (TavroListSelection).
Control {
    id: view

    // A TavroMusicLibrary; untyped, as its shared instance is registered under
    // the same class, which qmllint then cannot tell apart.
    property var library
    property color selectedColor: palette.highlight
    property bool allowMultipleSelection: false

    objectName: "tavro_music_tracks"
    focusPolicy: Qt.StrongFocus
    padding: 0

    // The keys of every list (TavroListSelection): arrows, Home and End move
    // and select, Shift extends, Ctrl only moves, Space toggles.
    Keys.onPressed: event => {
        if (!view.library)
            return;
        const row = view.library.trackKeyPressed(event.key, event.modifiers, list.currentIndex,
                                                 view.allowMultipleSelection);
        if (row === TavroMusicLibrary.KeyIgnored)
            return;
        event.accepted = true;
        list.currentIndex = row;
        if (row >= 0)
            list.positionViewAtIndex(row, ListView.Contain);
    }

    background: Item {
        TavroFocusFrame {
            control: view
            inside: true
        }
    }

    // Declared here and handed over: an id inside the deferred property would
    // make it immediate.
    contentItem: list

    ListView {
        id: list

        clip: true
        // A margin, not a header: Qt 6.4's views cannot make that component of this file.
        topMargin: 9
        boundsBehavior: Flickable.StopAtBounds
        model: view.library ? view.library.tracksModel : null
        currentIndex: -1
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: slot

            required property int index
            required property var persistentId
            required property string title
            required property string durationText
            required property url artworkUrl
            required property bool isSelected
            required property string folderText

            width: ListView.view.width
            height: card.height + 9

            TavroMusicMediaItemView {
                id: card
                x: 9
                width: parent.width - 18
                title: slot.title
                durationText: slot.durationText
                artworkUrl: slot.artworkUrl
                isSelected: slot.isSelected
                selectedColor: view.selectedColor
                current: slot.ListView.isCurrentItem && view.visualFocus

                // The folder tells apart tracks that share a title.
                ToolTip.text: slot.folderText
                ToolTip.visible: hover.hovered && slot.folderText !== ""
                ToolTip.delay: 600

                HoverHandler {
                    id: hover
                }
                TapHandler {
                    onTapped: (eventPoint, button) => {
                        list.currentIndex = slot.index;
                        view.forceActiveFocus(Qt.MouseFocusReason);
                        view.library.clickTrack(slot.persistentId, point.modifiers,
                                                view.allowMultipleSelection);
                    }
                }
            }
        }
    }
}
