pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The progress sheet of a TavroProgressVM: bar, status text, Cancel.
TavroSheet {
    id: sheet

    property TavroProgressVM vm

    objectName: "tavro_progress_sheet"
    presented: vm ? vm.isPresented : false

    ColumnLayout {
        spacing: 8

        ProgressBar {
            objectName: "tavro_progress_bar"
            Layout.fillWidth: true
            Layout.preferredWidth: 480
            from: 0
            to: 1
            value: sheet.vm && !isNaN(sheet.vm.value) ? sheet.vm.value : 0
        }
        Label {
            objectName: "tavro_progress_status"
            Layout.fillWidth: true
            text: sheet.vm ? sheet.vm.statusText : ""
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "tavro_progress_cancel_btn"
                focus: true
                text: qsTr("Cancel")
                icon.name: "window-close"
                icon.source: "qrc:/Tavro/UIKit/icons/xmark.svg"
                onClicked: sheet.vm.cancel()

                TavroFocusFrame {}
            }
        }
    }
}
