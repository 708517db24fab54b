pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// Chooses elements of any list. OK hands back the chosen ids (the list's
// selected ones with multiple selection), Cancel an empty array; either way
// `confirmed` comes first, while the presenter's flag is still set, and
// `closeRequested` after it. Each presentation starts with no row selected;
// the list keeps its own selection, and OK follows that.
TavroSheet {
    id: sheet

    property TavroListObject list
    property bool allowMultipleSelection: false
    readonly property bool listIsEmpty: !list || list.isEmpty

    signal confirmed(var ids)
    signal closeRequested

    objectName: "tavro_list_sheet"
    // No taller than the window, down to its minimum size: the list gives up
    // height before the buttons leave the window.
    height: parent ? Math.min(implicitHeight, parent.height - 24) : implicitHeight
    defaultButton: okButton
    cancelButton: cancelButton

    onAboutToShow: {
        chooser.reset();
        listView.currentIndex = -1;
    }

    TavroListChooserState {
        id: chooser
        list: sheet.list
        allowMultipleSelection: sheet.allowMultipleSelection
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            objectName: "tavro_list_placeholder"
            visible: sheet.listIsEmpty
            Layout.preferredWidth: 640
            Layout.preferredHeight: 440
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("No items.")
            color: palette.placeholderText
        }

        Frame {
            id: listBox

            visible: !sheet.listIsEmpty
            Layout.minimumWidth: 640
            Layout.minimumHeight: 120
            Layout.preferredHeight: 440
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 4
            focus: visible
            focusPolicy: Qt.StrongFocus

            // The keys of every list (TavroListSelection): arrows, Home and End
            // move and select, Shift extends, Ctrl only moves, Space toggles.
            Keys.onPressed: event => {
                const row = chooser.keyPressed(event.key, event.modifiers, listView.currentIndex);
                if (row === TavroListChooserState.KeyIgnored)
                    return;
                event.accepted = true;
                listView.currentIndex = row;
                if (row >= 0)
                    listView.positionViewAtIndex(row, ListView.Contain);
            }

            background: Rectangle {
                color: listBox.palette.base
                border.color: sheet.style.frame

                TavroFocusFrame { control: listBox }
            }

            ListView {
                id: listView

                objectName: "tavro_list_view"
                anchors.fill: parent
                clip: true
                spacing: 2
                boundsBehavior: Flickable.StopAtBounds
                model: TavroListModel { list: sheet.list }
                ScrollBar.vertical: ScrollBar {}

                delegate: TavroItemView {
                    id: itemRow
                    required property var itemId
                    required property int index
                    required property url url
                    required title
                    required subtitle
                    required detail

                    width: ListView.view.width - (listView.ScrollBar.vertical.visible ? listView.ScrollBar.vertical.width : 0)
                    // Reading viewSelection re-evaluates this when the rows' selection changes.
                    selected: chooser.viewSelection.length > 0 && chooser.isSelected(itemId)
                    current: ListView.isCurrentItem && listBox.visualFocus

                    // The folder tells apart files that share a title.
                    ToolTip.text: chooser.folderText(url)
                    ToolTip.visible: rowMouse.containsMouse && ToolTip.text !== ""
                    ToolTip.delay: 600

                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: mouse => {
                            listView.currentIndex = index;
                            chooser.clickRow(itemId, mouse.modifiers);
                        }
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "tavro_list_cancel_btn"
                text: qsTr("Cancel")
                onClicked: {
                    sheet.confirmed([]);
                    sheet.closeRequested();
                }
                TavroFocusFrame {}
            }
            Button {
                id: okButton
                objectName: "tavro_list_ok_btn"
                text: qsTr("OK")
                enabled: chooser.okEnabled
                onClicked: {
                    sheet.confirmed(chooser.confirmIdList());
                    sheet.closeRequested();
                }
                TavroFocusFrame {}
            }
        }
    }
}
