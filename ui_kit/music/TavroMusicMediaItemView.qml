pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// One track: its cover (or a headphones icon), its title and its duration, on a
// rounded card that takes the selection colour while the track is chosen.
Control {
    id: row

    property string title
    property string durationText
    property url artworkUrl
    property bool isSelected: false
    property color selectedColor: palette.highlight
    property color foregroundColor: palette.text
    // Marks the row the keyboard moves from.
    property bool current: false
    readonly property color textColor: isSelected ? palette.highlightedText : foregroundColor
    readonly property TavroStyleValue style: TavroStyle.value

    objectName: "tavro_music_track_row"
    padding: 6
    implicitHeight: 23 + topPadding + bottomPadding

    background: Rectangle {
        radius: 8
        color: row.isSelected ? row.selectedColor : row.style.faintFill
        border.width: row.current ? 2 : 0
        border.color: row.style.withOpacity(row.palette.text, 0.7)
    }

    // Declared here and handed over: an id inside the deferred property would
    // make it immediate.
    contentItem: content

    RowLayout {
        id: content
        spacing: 8

        Item {
            Layout.preferredWidth: 23
            Layout.preferredHeight: 23
            clip: true

            Image {
                id: artwork
                objectName: "tavro_music_track_artwork"
                anchors.fill: parent
                source: row.artworkUrl
                sourceSize.width: 46
                sourceSize.height: 46
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                visible: status === Image.Ready
            }
            Image {
                anchors.fill: parent
                source: row.isSelected ? "qrc:/Tavro/UIKit/icons/headphones-selected.svg"
                                       : "qrc:/Tavro/UIKit/icons/headphones.svg"
                sourceSize.width: 46
                sourceSize.height: 46
                visible: !artwork.visible
            }
        }
        Label {
            objectName: "tavro_music_track_title"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.textColor
        }
        Label {
            objectName: "tavro_music_track_duration"
            text: row.durationText
            color: row.textColor
        }
    }
}
