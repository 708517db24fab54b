pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tavro.UIKit

// The tracks of the chosen playlist (or of the whole library). A click, or
// Up/Down and Space from the keyboard, reports the track with the keys held.
Control {
    id: view

    // A TavroMusicLibrary; untyped, as its shared instance is registered under
    // the same class, which qmllint then cannot tell apart.
    property var library
    property color selectedColor: palette.highlight

    signal itemClicked(var persistentId, int modifiers)

    objectName: "tavro_music_tracks"
    focusPolicy: Qt.StrongFocus
    padding: 0

    Keys.onPressed: event => {
        let row = list.currentIndex;
        if (event.key === Qt.Key_Up)
            row = Math.max(0, row - 1);
        else if (event.key === Qt.Key_Down)
            row = Math.min(list.count - 1, row + 1);
        else if (event.key !== Qt.Key_Space)
            return;
        event.accepted = true;
        if (row < 0)
            return;
        list.currentIndex = row;
        list.positionViewAtIndex(row, ListView.Contain);
        // Space toggles like a Ctrl-click; arrows click with the keys held.
        const modifiers = event.key === Qt.Key_Space ? Qt.ControlModifier : event.modifiers;
        if (event.key === Qt.Key_Space || !(event.modifiers & Qt.ControlModifier))
            view.itemClicked(list.currentItem.persistentId, modifiers);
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
                        view.itemClicked(slot.persistentId, point.modifiers);
                    }
                }
            }
        }
    }
}
