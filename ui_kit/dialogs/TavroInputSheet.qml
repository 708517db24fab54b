pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// The one-line text entry of a TavroInputVM: title, field, the validator's
// message in red, Cancel and Save. Neither button has a shortcut, and Return
// in the field does nothing.
TavroSheet {
    id: sheet

    property TavroInputVM vm
    // A red that reads on the light and on the dark palette.
    readonly property color messageColor: style.errorText

    objectName: "tavro_input_sheet"
    presented: vm ? vm.isPresented : false

    ColumnLayout {
        spacing: 20

        ColumnLayout {
            spacing: 6
            Layout.minimumWidth: 400
            Layout.maximumWidth: 400

            Label {
                objectName: "tavro_input_title"
                Layout.fillWidth: true
                text: sheet.vm ? sheet.vm.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            TextField {
                id: field

                objectName: "tavro_input_field"
                Layout.fillWidth: true
                focus: true
                selectByMouse: true
                text: sheet.vm ? sheet.vm.text : ""
                onTextEdited: sheet.vm.textChanged(text)
                Accessible.description: placeholder.text

                // The placeholder comes from data: shown as written, never as
                // rich text (the field's own placeholder would read markup).
                Label {
                    id: placeholder

                    objectName: "tavro_input_placeholder"
                    x: field.leftPadding
                    y: field.topPadding
                    // A text field has no available size of its own in Qt 6.4.
                    width: field.width - field.leftPadding - field.rightPadding
                    height: field.height - field.topPadding - field.bottomPadding
                    text: sheet.vm ? sheet.vm.placeholder : ""
                    textFormat: Text.PlainText
                    font: field.font
                    color: field.placeholderTextColor
                    verticalAlignment: field.verticalAlignment
                    elide: Text.ElideRight
                    visible: !field.length && !field.preeditText
                }
            }
            Label {
                objectName: "tavro_input_message"
                Layout.fillWidth: true
                visible: text !== ""
                text: sheet.vm ? sheet.vm.validationMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: sheet.messageColor
            }
        }
        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignRight

            Button {
                id: cancelButton
                objectName: "tavro_input_cancel_btn"
                Layout.preferredWidth: Math.max(60, implicitWidth)
                text: qsTr("Cancel")
                onClicked: sheet.vm.cancel()
                TavroFocusFrame {}
            }
            Button {
                objectName: "tavro_input_save_btn"
                Layout.preferredWidth: Math.max(60, implicitWidth)
                text: qsTr("Save")
                enabled: sheet.vm !== null && !sheet.vm.isSaveDisabled
                onClicked: sheet.vm.save()
                TavroFocusFrame {}
            }
        }
    }
}
