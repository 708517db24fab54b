pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The alert of a TavroAlertVM: title, dimmed message, OK.
TavroSheet {
    id: sheet

    property TavroAlertVM vm

    objectName: "tavro_alert_sheet"
    presented: vm ? vm.isPresented : false
    // The alert only informs: Return and Escape both close it.
    defaultButton: okButton
    cancelButton: okButton

    ColumnLayout {
        spacing: 8

        Label {
            objectName: "tavro_alert_title"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            text: sheet.vm ? sheet.vm.title : ""
            textFormat: Text.PlainText
            font.bold: true
            wrapMode: Text.Wrap
        }
        // The whole message, which can be a tool's long diagnostic with the reason
        // at its end: bounded in height, scrolled to its last lines, selectable.
        Flickable {
            id: messageView

            // Scrolls to the last lines; contentY keeps the top when all fits.
            function showEnd() {
                contentY = Math.max(0, contentHeight - height)
            }

            objectName: "tavro_alert_message_view"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 420
            Layout.preferredHeight: Math.min(contentHeight, 240)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Shown while there is more than fits, so the earlier lines are found.
            ScrollBar.vertical: ScrollBar {
                // A pixel of rounding is no overflow.
                policy: messageView.contentHeight > messageView.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            onContentHeightChanged: showEnd()
            onHeightChanged: showEnd()

            TextArea.flickable: TextArea {
                objectName: "tavro_alert_message"
                text: sheet.vm ? sheet.vm.message : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                padding: 0
                rightPadding: 12 // room for the scroll bar
                background: null
                opacity: 0.7
                onTextChanged: Qt.callLater(messageView.showEnd)
            }
        }
        Button {
            id: okButton
            objectName: "tavro_alert_ok_btn"
            focus: true
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 60
            text: qsTr("OK")
            onClicked: sheet.vm.dismiss()

            TavroFocusFrame {}
        }
    }
}
