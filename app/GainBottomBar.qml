pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Gain
import Tavro.UIKit

// The row of controls under the file list: adding files (panel, import menu),
// removing the selected ones, the window's settings, replacing or the output
// folder, and the one button that starts or stops the selection. All it does
// goes through the main view's state and the window's view model.
Item {
    id: bar

    required property GainViewState viewState
    required property GainViewModel gainVM

    readonly property TavroStyleValue style: TavroStyle.value
    readonly property color secondaryColor: style.secondaryText
    readonly property color quietFill: style.quietFill
    readonly property color faintFill: style.faintFill
    // The font the bar's texts are drawn in.
    readonly property font textFont: summary.font

    implicitWidth: layout.implicitWidth + 2 * layout.anchors.margins
    implicitHeight: layout.implicitHeight + 2 * layout.anchors.margins

    // An entry of the import menu.
    component MenuEntry: ItemDelegate {
        id: entry
        Layout.fillWidth: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 4
        bottomPadding: 4
        highlighted: hovered || visualFocus
        // Return chooses, as in a menu (the delegate itself takes Space only).
        Keys.onReturnPressed: entry.clicked()
        Keys.onEnterPressed: entry.clicked()
        contentItem: Label {
            text: entry.text
            color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: 4
            color: entry.highlighted ? entry.palette.highlight : "transparent"
        }
    }

    // A flat button showing a symbol, named for screen readers and tooltips.
    component SymbolButton: ToolButton {
        id: symbolButton
        property alias symbol: symbolButton.icon.source
        property color symbolColor
        implicitWidth: 26
        implicitHeight: 26
        padding: 5
        display: AbstractButton.IconOnly
        icon.width: 16
        icon.height: 16
        icon.color: symbolColor
        opacity: enabled ? 1 : 0.4
        ToolTip.text: text
        ToolTip.visible: hovered && text.length > 0
        ToolTip.delay: 600

        TavroFocusFrame {}
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        // 1. Adding and removing.
        RowLayout {
            Layout.rightMargin: 8
            spacing: 8

            Rectangle {
                id: importControl
                // 70 by 23 where the font allows; wider and taller for larger fonts.
                Layout.preferredWidth: Math.max(70, importRow.implicitWidth + 8)
                Layout.preferredHeight: Math.max(23, importRow.implicitHeight)
                radius: 6
                color: bar.quietFill

                RowLayout {
                    id: importRow
                    anchors.centerIn: parent
                    spacing: 4

                    ToolButton {
                        id: addButton
                        objectName: "gain_add_btn"
                        implicitHeight: Math.max(23, contentItem.implicitHeight)
                        leftPadding: 4
                        rightPadding: 4
                        topPadding: 0
                        bottomPadding: 0
                        text: qsTr("Add")
                        palette.buttonText: bar.palette.windowText
                        background: null
                        onClicked: bar.viewState.isPresentedFileImporter = true

                        TavroFocusFrame {}
                    }
                    Rectangle {
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 21
                        color: bar.style.separator
                        opacity: 0.4
                    }
                    ToolButton {
                        id: importMenuButton
                        objectName: "gain_import_menu_btn"
                        implicitWidth: 20
                        implicitHeight: 23
                        padding: 2
                        display: AbstractButton.IconOnly
                        text: qsTr("Import from")
                        icon.source: "icons/chevron-down.svg"
                        icon.width: 12
                        icon.height: 12
                        // The colour of "Add" beside it: a thin symbol on the
                        // control's fill needs more than the secondary text's contrast.
                        icon.color: bar.palette.windowText
                        background: null
                        ToolTip.text: text
                        ToolTip.visible: hovered && !importMenu.visible
                        ToolTip.delay: 600
                        onClicked: bar.viewState.isPresentedImportMenu = true

                        TavroFocusFrame {}
                    }
                }
            }

            Button {
                objectName: "gain_remove_btn"
                text: qsTr("Remove")
                enabled: bar.viewState.canRemove
                // The secondary colour, readable on the button's face (lighter
                // than the window in dark palettes).
                palette.buttonText: bar.style.secondaryTextOnButton
                // The secondary text alone does not tell a disabled button from an enabled one.
                opacity: enabled ? 1 : 0.55
                onClicked: bar.viewState.removeSelected()

                TavroFocusFrame {}
            }
        }

        Item { Layout.fillWidth: true }

        // 3a. The window's settings.
        RowLayout {
            Layout.rightMargin: 10
            spacing: 4

            // As wide as the widest summary the sliders can give (each method
            // at its extreme), so neither the bar nor the window changes width
            // when the method or a value does; never narrower than the summary
            // shown. Where the bar is short of room, the output folder's path
            // gives way (it elides in its middle), not the summary's value and unit.
            Item {
                readonly property real widest: Math.ceil(summary.leftPadding + summary.rightPadding
                    + Math.max(summaryMetrics.advanceWidth("Integrated Loudness -70.0 LUFS"),
                               summaryMetrics.advanceWidth("Target PEAK volume -50.0 dB"),
                               summaryMetrics.advanceWidth("Target RMS volume -50.0 dB")))
                readonly property real boxWidth: Math.max(widest, summary.implicitWidth)
                Layout.preferredWidth: boxWidth
                Layout.maximumWidth: boxWidth
                Layout.minimumWidth: boxWidth
                Layout.preferredHeight: Math.max(23, summary.implicitHeight)

                FontMetrics {
                    id: summaryMetrics
                    font: summary.font
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: bar.faintFill
                }
                Label {
                    id: summary
                    objectName: "gain_config_formatted_text"
                    anchors.fill: parent
                    leftPadding: 6
                    rightPadding: 6
                    verticalAlignment: Text.AlignVCenter
                    text: bar.gainVM.configSummary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: bar.secondaryColor
                    ToolTip.text: text
                    ToolTip.visible: truncated && summaryHover.hovered
                    ToolTip.delay: 600
                    HoverHandler { id: summaryHover }
                }
            }
            SymbolButton {
                symbolColor: bar.secondaryColor
                objectName: "gain_config_gear_btn"
                text: qsTr("Settings")
                symbol: "icons/gearshape.svg"
                onClicked: bar.viewState.isPresentedConfig = true
            }
        }

        // 3b. Replacing, or the output folder.
        RowLayout {
            spacing: 4

            CheckBox {
                objectName: "gain_replace_toggle"
                text: qsTr("Replace original file")
                checked: bar.gainVM.replaceOriginalFile
                palette.windowText: bar.secondaryColor
                onToggled: bar.gainVM.replaceOriginalFile = checked

                TavroFocusFrame {}
            }

            Item {
                id: folderBox
                objectName: "gainFolderBox"
                Layout.fillWidth: true
                Layout.minimumWidth: 140
                // The placeholder whole; a path up to about 40 characters.
                Layout.preferredWidth: Math.max(placeholder.implicitWidth, folderMetrics.averageCharacterWidth * 40)
                Layout.maximumWidth: Math.max(460, Layout.preferredWidth)
                Layout.preferredHeight: Math.max(25, placeholder.implicitHeight + 4)
                enabled: !bar.gainVM.replaceOriginalFile
                opacity: enabled ? 1 : 0.5

                FontMetrics {
                    id: folderMetrics
                    font: placeholder.font
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: bar.faintFill
                }
                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    visible: bar.viewState.hasOutputFolder

                    Label {
                        objectName: "gainFolderPath"
                        Layout.fillWidth: true
                        leftPadding: 6
                        rightPadding: 6
                        text: bar.viewState.outputFolderPath
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: bar.secondaryColor
                        ToolTip.text: text
                        ToolTip.visible: truncated && pathHover.hovered
                        ToolTip.delay: 600
                        HoverHandler { id: pathHover }
                    }
                    SymbolButton {
                        symbolColor: bar.secondaryColor
                        objectName: "gainRevealFolderBtn"
                        Layout.rightMargin: 6
                        implicitWidth: 21
                        implicitHeight: 21
                        padding: 3
                        visible: bar.viewState.hasOutputFolder
                        text: qsTr("Show in file manager")
                        symbol: "icons/arrow-right.svg"
                        icon.width: 14
                        icon.height: 14
                        onClicked: bar.viewState.revealOutputFolder()
                    }
                }
                Label {
                    id: placeholder
                    objectName: "gainFolderPlaceholder"
                    anchors.fill: parent
                    leftPadding: 6
                    rightPadding: 6
                    verticalAlignment: Text.AlignVCenter
                    visible: !bar.viewState.hasOutputFolder
                    text: qsTr("Please select the output folder")
                    elide: Text.ElideRight
                    color: bar.secondaryColor
                }
            }

            SymbolButton {
                symbolColor: bar.secondaryColor
                objectName: "gain_output_folder_btn"
                Layout.leftMargin: 2
                Layout.rightMargin: 2
                enabled: !bar.gainVM.replaceOriginalFile
                text: qsTr("Choose output folder")
                symbol: "icons/folder.svg"
                onClicked: bar.viewState.isPresentedOutputFolderPicker = true
            }
        }

        Item { Layout.fillWidth: true }

        // 5. Start or stop the selection.
        ToolButton {
            id: actionButton
            readonly property bool stops: bar.viewState.actionMode === GainViewState.ActionMode.stop
            objectName: "gain_toolbar_action_btn"
            implicitWidth: 31
            implicitHeight: 31
            padding: 2
            display: AbstractButton.IconOnly
            enabled: bar.viewState.actionMode !== GainViewState.ActionMode.none
            opacity: enabled ? 1 : 0.35
            text: stops ? qsTr("Stop selected files") : qsTr("Start selected files")
            icon.source: stops ? "icons/stop-circle.svg" : "icons/arrow-up-and-down-circle.svg"
            icon.width: 27
            icon.height: 27
            // The accent, made readable on the window: a deep accent on a dark
            // window would look disabled.
            icon.color: bar.style.accentOnWindow
            ToolTip.text: text
            ToolTip.visible: hovered
            ToolTip.delay: 600
            onClicked: bar.viewState.runToolbarAction()

            TavroFocusFrame {}
        }
    }

    // The import menu, above its button (the bar sits at the window's bottom).
    Popup {
        id: importMenu

        property bool keyboardOpened: false

        objectName: "gainImportMenu"
        parent: importMenuButton
        x: -addButton.width
        y: -implicitHeight - 6
        width: Math.max(implicitWidth, 160)
        topPadding: 8
        bottomPadding: 8
        leftPadding: 0
        rightPadding: 0
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Qt 6.4 passes a changed palette (light to dark) to the popup but not on to its content.
        contentItem.palette: importMenu.palette

        // Opened from the keyboard, the first entry shows it has the focus.
        onAboutToShow: keyboardOpened = importMenuButton.visualFocus
        onOpened: {
            musicLibraryItem.forceActiveFocus()
            // The popup may have handed the entry its focus already, for another reason.
            musicLibraryItem.focusReason = keyboardOpened ? Qt.TabFocusReason : Qt.PopupFocusReason
        }
        onClosed: bar.viewState.isPresentedImportMenu = false

        background: Rectangle {
            color: importMenu.palette.window
            border.color: bar.style.frame
            radius: 6
        }

        ColumnLayout {
            width: importMenu.availableWidth
            spacing: 4

            MenuEntry {
                id: musicLibraryItem
                text: qsTr("Music Library")
                KeyNavigation.down: recentItem
                onClicked: {
                    bar.viewState.isPresentedImportMenu = false
                    bar.gainVM.isPresentedMusicLibrary = true
                }
            }
            MenuEntry {
                id: recentItem
                text: qsTr("Recent")
                KeyNavigation.up: musicLibraryItem
                onClicked: {
                    bar.viewState.isPresentedImportMenu = false
                    bar.gainVM.isPresentedRecent = true
                }
            }
        }
    }

    Connections {
        target: bar.viewState
        function onIsPresentedImportMenuChanged() {
            if (bar.viewState.isPresentedImportMenu)
                importMenu.open()
            else
                importMenu.close()
        }
    }
}
