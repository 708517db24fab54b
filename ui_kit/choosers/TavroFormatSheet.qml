pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The output-format chooser of a TavroFormatChooserVM: one row per field the
// current value shows, each a box with the current text that opens the options
// the tables allow; Apply to all (optional), Cancel and OK.
TavroSheet {
    id: sheet

    property TavroFormatChooserVM vm

    objectName: "tavro_format_sheet"
    presented: vm ? vm.isPresented : false
    defaultButton: okButton
    cancelButton: cancelButton

    // The width of the title column: the widest title, hidden rows included, so
    // the sheet keeps its width when rows come and go.
    readonly property real titleWidth: {
        let widest = 80;
        for (let i = 0; i < rows.children.length; ++i)
            widest = Math.max(widest, rows.children[i].titleWidth || 0);
        return Math.ceil(widest);
    }

    component FormatRow: RowLayout {
        id: row

        required property string key
        required property string title
        readonly property var options: sheet.vm ? sheet.vm.options[key] : []
        readonly property string current: sheet.vm ? sheet.vm.currentTexts[key] : ""
        readonly property real titleWidth: titleLabel.implicitWidth

        objectName: "tavro_format_row_" + key
        visible: sheet.vm ? sheet.vm.visibleRows.indexOf(key) >= 0 : false
        spacing: 8

        Label {
            id: titleLabel

            // One column for all titles, at least 80 wide, never cut.
            Layout.preferredWidth: sheet.titleWidth
            horizontalAlignment: Text.AlignRight
            text: row.title
            textFormat: Text.PlainText
        }
        ComboBox {
            objectName: "tavro_format_menu_" + row.key
            Layout.preferredWidth: 200
            model: row.options
            // The value as it is, also a combination the tables do not list.
            currentIndex: row.options.indexOf(row.current)
            displayText: row.current
            // Qt 6.4 keeps the menu in the palette it was first shown with
            // (light to dark and back): its colours follow the sheet's one by one.
            popup.palette.window: sheet.palette.window
            popup.contentItem.palette.text: sheet.palette.text
            popup.contentItem.palette.highlight: sheet.palette.highlight
            popup.contentItem.palette.highlightedText: sheet.palette.highlightedText
            onActivated: index => sheet.vm.choose(row.key, index)

            TavroFocusFrame {}
        }
    }

    ColumnLayout {
        spacing: 8

        ColumnLayout {
            id: rows

            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            FormatRow { key: "format"; title: "Format" }
            FormatRow { key: "encoder"; title: "Encoder" }
            FormatRow { key: "samplerate"; title: "Sample rate" }
            FormatRow { key: "channel"; title: "Channel" }
            FormatRow { key: "mode"; title: "Mode" }
            // In VBR, libopus shows its bitrate after the quality.
            FormatRow { key: "quality"; title: "Quality" }
            FormatRow { key: "bitrate"; title: "Bitrate" }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 8

            Button {
                objectName: "tavro_format_apply_all_btn"
                visible: sheet.vm ? sheet.vm.showApplyToAll : false
                Layout.minimumWidth: 90
                text: qsTr("Apply to all")
                onClicked: sheet.vm.pressApplyToAll()

                TavroFocusFrame {}
            }
            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "tavro_format_cancel_btn"
                Layout.minimumWidth: 60
                text: qsTr("Cancel")
                onClicked: sheet.vm.pressCancel()

                TavroFocusFrame {}
            }
            Button {
                id: okButton
                objectName: "tavro_format_ok_btn"
                focus: true
                Layout.minimumWidth: 60
                text: qsTr("OK")
                onClicked: sheet.vm.pressOk()

                TavroFocusFrame {}
            }
        }
    }
}
