import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Gain
import Tavro.UIKit

// The settings sheet: method, its targets, the preset menu with save and
// remove, and Cancel / Apply to All / OK. Everything it edits lives in `editor`,
// made afresh by the presenter each time the sheet opens.
TavroSheet {
    id: sheet

    property GainConfigEditor editor
    readonly property color secondaryColor: sheet.palette.placeholderText
    readonly property real captionSize: Qt.application.font.pointSize * 0.9

    objectName: "gainConfigView"
    presented: editor ? editor.isPresented : false
    width: 440
    padding: 20
    defaultButton: okButton
    cancelButton: cancelButton

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        implicitHeight: 1
        color: sheet.style.separator
    }

    ColumnLayout {
        id: content
        width: sheet.availableWidth
        spacing: 0

        // The method picker: one segment per method, its help text as tooltip.
        RowLayout {
            id: methodPicker
            objectName: "gain_config_method_picker"
            Layout.fillWidth: true
            spacing: 0

            ButtonGroup { id: methodGroup }

            Repeater {
                model: sheet.editor ? sheet.editor.methodTitles : []
                delegate: Button {
                    required property int index
                    required property string modelData
                    objectName: "gainMethodSegment" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: modelData
                    checkable: true
                    checked: sheet.editor.typeIndex === index
                    // The chosen method in the accent colour, in light and dark palettes alike.
                    palette.button: checked ? sheet.palette.highlight : sheet.palette.button
                    palette.buttonText: checked ? sheet.palette.highlightedText : sheet.palette.buttonText
                    ButtonGroup.group: methodGroup
                    ToolTip.text: sheet.editor.methodDetails[index]
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    onClicked: sheet.editor.typeIndex = index

                    TavroFocusFrame {}
                }
            }
        }

        Divider {}

        // The slider section: the method's help text, then its rows.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                objectName: "gainConfigDetail"
                Layout.fillWidth: true
                Layout.bottomMargin: 2
                text: sheet.editor ? sheet.editor.detail : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: sheet.captionSize
                color: sheet.secondaryColor
            }

            Repeater {
                model: sheet.editor ? sheet.editor.rows : []
                delegate: GainConfigSliderRow {
                    required property var modelData
                    Layout.fillWidth: true
                    editor: sheet.editor
                    rowData: modelData
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                text: qsTr("Preset")
                font.pointSize: sheet.captionSize
                color: sheet.secondaryColor
            }

            ComboBox {
                id: presetPicker
                objectName: "gain_config_preset_picker"
                Layout.fillWidth: true
                model: sheet.editor ? sheet.editor.presetNames : []
                currentIndex: sheet.editor ? sheet.editor.selectedPresetIndex : -1
                // Preset names are the user's text: never rich text.
                delegate: MenuItem {
                    required property int index
                    required property string modelData
                    width: ListView.view ? ListView.view.width : implicitWidth
                    text: modelData
                    highlighted: presetPicker.highlightedIndex === index
                    contentItem: Label {
                        text: parent.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: parent.highlighted ? parent.palette.highlightedText : parent.palette.text
                    }
                }
                contentItem: Label {
                    leftPadding: 6
                    rightPadding: presetPicker.indicator.width + 4
                    text: presetPicker.displayText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onActivated: index => sheet.editor.selectedPresetName = sheet.editor.presetNames[index]

                TavroFocusFrame {}
            }

            ToolButton {
                objectName: "gain_config_save_preset_btn"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                padding: 4
                icon.name: "list-add"
                icon.source: "icons/plus.svg"
                icon.width: 16
                icon.height: 16
                ToolTip.text: qsTr("Save as new preset")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: sheet.editor.isPresentedSave = true

                TavroFocusFrame {}
            }

            // A disabled button gets no hover; the tooltip comes from around it.
            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                ToolTip.text: sheet.editor ? sheet.editor.deleteTooltip : ""
                ToolTip.visible: deleteHover.hovered
                ToolTip.delay: 600

                HoverHandler { id: deleteHover }

                ToolButton {
                    objectName: "gain_config_delete_preset_btn"
                    anchors.fill: parent
                    padding: 4
                    enabled: sheet.editor ? sheet.editor.canDelete : false
                    opacity: enabled ? 1 : 0.35
                    icon.name: "list-remove"
                    icon.source: "icons/minus.svg"
                    icon.width: 16
                    icon.height: 16
                    onClicked: sheet.editor.deletePreset()

                    TavroFocusFrame {}
                }
            }
        }

        Divider {}

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Button {
                id: cancelButton
                objectName: "gain_config_cancel_btn"
                text: qsTr("Cancel")
                onClicked: sheet.editor.cancel()

                TavroFocusFrame {}
            }
            Item { Layout.fillWidth: true }
            Loader {
                active: sheet.editor ? sheet.editor.hasApplyToAll : false
                visible: active
                sourceComponent: Button {
                    objectName: "gain_config_apply_all_btn"
                    text: qsTr("Apply to All")
                    onClicked: sheet.editor.applyToAll()

                    TavroFocusFrame {}
                }
            }
            Button {
                id: okButton
                objectName: "gain_config_ok_btn"
                focus: true
                Layout.minimumWidth: 72
                text: qsTr("OK")
                highlighted: true
                onClicked: sheet.editor.ok()

                TavroFocusFrame {}
            }
        }
    }

    // Save-preset sheet.
    TavroSheet {
        id: saveSheet

        presented: sheet.editor ? sheet.editor.isPresentedSave : false
        width: 300

        onOpened: {
            nameField.text = sheet.editor.newPresetName
            nameField.forceActiveFocus()
        }

        ColumnLayout {
            width: saveSheet.availableWidth
            spacing: 16

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Save Preset")
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.1
            }
            TextField {
                id: nameField
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 250
                placeholderText: qsTr("Preset name")
                selectByMouse: true
                onTextEdited: sheet.editor.newPresetName = text
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Button {
                    text: qsTr("Cancel")
                    onClicked: sheet.editor.isPresentedSave = false

                    TavroFocusFrame {}
                }
                Button {
                    text: qsTr("Save")
                    enabled: sheet.editor ? sheet.editor.canSave : false
                    onClicked: sheet.editor.savePreset()

                    TavroFocusFrame {}
                }
            }
        }
    }
}
