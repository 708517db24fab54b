pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// One element of a list: its title, then its subtitle (only when it has one)
// and its detail in the dimmed colour, on a rounded card of the style's surface.
Control {
    id: row

    property string title
    property string subtitle
    property string detail
    property bool selected: false
    // Marks the row the keyboard moves from.
    property bool current: false
    readonly property TavroStyleValue style: TavroStyle.value
    readonly property color textColor: selected ? style.selectedText : style.text
    readonly property color dimmedColor: selected ? style.selectedSecondaryText : style.secondaryText

    objectName: "tavro_item_row"
    padding: 6
    implicitHeight: 23 + topPadding + bottomPadding

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: row.style.cornerRadius
            color: row.selected ? row.style.selection : "transparent"
        }
        Rectangle {
            anchors.fill: parent
            radius: row.style.cornerRadius
            color: row.style.surface
            border.width: row.current ? 2 : 0
            border.color: row.style.withOpacity(row.palette.text, 0.7)
        }
    }

    contentItem: RowLayout {
        spacing: 8

        Label {
            objectName: "tavro_item_title"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.textColor
        }
        Label {
            objectName: "tavro_item_subtitle"
            visible: row.subtitle !== ""
            Layout.maximumWidth: 180
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.dimmedColor
        }
        Label {
            objectName: "tavro_item_detail"
            // Room for the recent files' "Last accessed" and a short date and
            // time in the desktop's sans at up to 12 pt (about 260 pixels);
            // a longer detail is elided.
            Layout.maximumWidth: 260
            text: row.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.dimmedColor
        }
    }
}
