pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Gain
import Tavro.UIKit

// The content of the window: the file list above the bottom bar, files dropped
// anywhere on it, and the window's dialogs (import progress, alert, music
// library, recent files, the window's settings). It changes nothing itself:
// its state (GainViewState) goes through the window's view model.
FocusScope {
    id: root

    objectName: "gainView"

    required property GainViewModel gainVM
    // Shows the Add and output-folder panels; the window hosts it.
    required property TavroPanelService panelService

    readonly property GainViewState viewState: mainState
    readonly property TavroStyleValue style: TavroStyle.value
    // What the window installs above, if anything.
    readonly property TavroStyleValue inheritedStyle: parent ? parent.TavroStyle.value : null

    // The application's style, unless the window installs one already.
    TavroStyle.value: inheritedStyle && inheritedStyle !== TavroStyleDefaults.defaultStyle
                      ? null : TavroStyleDefaults.application

    // Wide enough for the bar and for a row's texts whole at the current font:
    // the widest measurements and settings summary a file can have (as the
    // row sizes its columns).
    implicitWidth: Math.max(bottomBar.implicitWidth, rowWidthNeeded)
    // A row, within the list's insets and beside its scroll bar.
    readonly property real rowWidthNeeded: Math.ceil(20 + rowMetrics.rowWidth + 12)

    GainRowMetrics {
        id: rowMetrics
        font: bottomBar.textFont
    }

    GainViewState {
        id: mainState
        gainVM: root.gainVM
        panelService: root.panelService
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: fileList

            objectName: "gainFileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            // Rows scrolled out are reused for the rows scrolled in: making a
            // row costs more than a frame has to spare.
            reuseItems: true
            currentIndex: -1
            highlightFollowsCurrentItem: false
            topMargin: 4
            bottomMargin: 4
            model: TavroListModel { list: root.gainVM.mediaList }
            // Shown whenever the rows overflow, so the list's length reads at a glance.
            ScrollBar.vertical: ScrollBar {
                id: scrollBar
                policy: fileList.contentHeight > fileList.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            // Keys as on every list (the state decides): arrows, Home and End
            // move the selection (Shift extends it, Ctrl only moves), Space
            // toggles, Ctrl+A selects all, Delete removes the idle ones, the
            // menu key opens the current row's menu.
            Keys.onPressed: event => {
                const row = mainState.listKeyPressed(event.key, event.modifiers, currentIndex);
                if (row === GainViewState.KeyIgnored)
                    return;
                event.accepted = true;
                currentIndex = row;
                if (row >= 0)
                    positionViewAtIndex(row, ListView.Contain);
            }
            // The keyboard's place shows as soon as the list has the focus.
            onActiveFocusChanged: if (activeFocus) currentIndex = mainState.rowOnFocus(currentIndex)

            // A click on the list's empty part gives it the keyboard, as a row's does.
            TapHandler {
                onTapped: fileList.forceActiveFocus(Qt.MouseFocusReason)
            }

            // Files just added come into view, the first of them on top when
            // they do not all fit.
            Connections {
                target: fileList.model
                function onRowsInserted(parent, first, last) {
                    Qt.callLater(fileList.showRows, first, last);
                }
            }
            function showRows(first, last) {
                if (last >= count)
                    return;
                positionViewAtIndex(last, ListView.Contain);
                positionViewAtIndex(first, ListView.Contain);
            }

            delegate: Item {
                id: rowItem

                objectName: "gainFileRow"
                required property var itemId
                required property bool selected
                required property int index

                width: ListView.view.width - (scrollBar.policy === ScrollBar.AlwaysOn ? scrollBar.width : 0)
                implicitHeight: rowView.implicitHeight + 4

                // The menu key on this row: its menu opens at its start.
                Connections {
                    target: mainState
                    function onRowMenuRequested(row) {
                        if (row === rowItem.index)
                            rowMenu.openFor(rowItem.itemId, rowItem, 40, rowItem.height / 2, true);
                    }
                }

                Rectangle {
                    id: rowBackground
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    radius: 8
                    color: rowItem.selected ? root.style.selection : root.style.surface
                    // The keyboard's place in the list: a ring inside the row, in
                    // the colour of the row's state marks, so it reads at 3:1 on
                    // a selected row as on another.
                    border.width: rowItem.ListView.isCurrentItem && fileList.activeFocus ? 2 : 0
                    border.color: root.style.markOnRow(rowItem.selected)

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: mouse => {
                            fileList.forceActiveFocus(Qt.MouseFocusReason);
                            fileList.currentIndex = rowItem.index;
                            if (mouse.button === Qt.RightButton) {
                                mainState.contextClickRow(rowItem.itemId);
                                rowMenu.openFor(rowItem.itemId, rowBackground, mouse.x, mouse.y, false);
                            } else {
                                mainState.clickRow(rowItem.itemId, mouse.modifiers);
                            }
                        }
                    }

                    // Mouse only: the list is one stop of the Tab chain, and the
                    // keyboard acts on the selection (arrows, Delete, the bar).
                    GainItemView {
                        id: rowView
                        buttonsTakeFocus: false
                        anchors.fill: parent
                        rowVM: root.gainVM.gainItemVM(rowItem.itemId)
                        gainVM: root.gainVM
                        isSelected: rowItem.selected
                    }
                }
            }
        }

        GainBottomBar {
            id: bottomBar
            Layout.fillWidth: true
            viewState: mainState
            gainVM: root.gainVM
        }
    }

    // A row's own actions, for the keyboard (menu key, Shift+F10) and the
    // right mouse button alike.
    Menu {
        id: rowMenu

        property GainItemVM rowVM: null
        readonly property int taskState: rowVM ? rowVM.state : GainItemVM.Missing
        readonly property bool running: taskState === GainItemVM.Waiting || taskState === GainItemVM.Processing
        property bool keyboardOpened: false

        function openFor(itemId, item, x, y, byKeyboard) {
            rowVM = root.gainVM.gainItemVM(itemId);
            keyboardOpened = byKeyboard;
            popup(item, x, y);
        }
        // The first entry that can act (a separator cannot), or -1.
        function firstEnabledIndex() {
            const entries = [settingsEntry, startStopEntry, showOutputEntry, removeEntry];
            for (let i = 0; i < count; ++i) {
                const entry = itemAt(i);
                if (entries.includes(entry) && entry.enabled)
                    return i;
            }
            return -1;
        }

        objectName: "gainRowMenu"
        // Qt 6.4 hands a changed palette (light to dark) to the menu but not to its items.
        contentItem.palette: rowMenu.palette
        // The list opened it, by key or by click: it takes the keyboard back,
        // unless an entry opened a sheet, which holds it.
        // Opened from the keyboard, Return acts at once: the first entry that
        // can act is the current one.
        onOpened: if (keyboardOpened) currentIndex = firstEnabledIndex()
        onClosed: {
            rowVM = null;
            if (root.activeFocus || !root.Window.activeFocusItem)
                fileList.forceActiveFocus();
            else
                Qt.callLater(rowMenu.focusListIfLost);
        }
        function focusListIfLost() {
            const focused = root.Window.activeFocusItem;
            // Nowhere: the window itself, or an item of the closed menu.
            if (!focused || !focused.visible || focused === root.Window.contentItem)
                fileList.forceActiveFocus();
        }

        MenuItem {
            id: settingsEntry
            objectName: "gainRowMenuSettings"
            text: qsTr("Settings...")
            enabled: rowMenu.rowVM !== null && rowMenu.rowVM.isActionable
            onTriggered: rowMenu.rowVM.showConfig()
        }
        MenuItem {
            id: startStopEntry
            objectName: "gainRowMenuStartStop"
            text: rowMenu.running ? qsTr("Stop") : qsTr("Start")
            enabled: rowMenu.running || rowMenu.taskState === GainItemVM.Ready
            onTriggered: rowMenu.running ? rowMenu.rowVM.stop() : rowMenu.rowVM.start()
        }
        MenuItem {
            id: showOutputEntry
            objectName: "gainRowMenuShowOutput"
            text: qsTr("Show Output File")
            enabled: rowMenu.taskState === GainItemVM.Complete
            onTriggered: rowMenu.rowVM.revealOutput()
        }
        MenuSeparator {}
        MenuItem {
            id: removeEntry
            objectName: "gainRowMenuRemove"
            text: qsTr("Remove")
            enabled: rowMenu.rowVM !== null && rowMenu.rowVM.isActionable
            onTriggered: rowMenu.rowVM.remove()
        }
    }

    // Files dropped anywhere on the view; they do not enter the recent files.
    DropArea {
        objectName: "gainDropArea"
        anchors.fill: parent
        onEntered: drag => drag.accepted = drag.hasUrls && mainState.canHandleDrop(drag.urls)
        onDropped: drop => {
            if (drop.hasUrls && mainState.handleDrop(drop.urls))
                drop.accept(Qt.CopyAction);
            else
                drop.accepted = false;
        }
    }

    Shortcut {
        // The Open key of Linux desktops (StandardKey is unknown to qmllint 6.4).
        sequence: "Ctrl+O"
        // Not behind an open sheet or menu, which holds the keyboard.
        enabled: root.activeFocus
        onActivated: mainState.isPresentedFileImporter = true
    }

    TavroProgressSheet {
        vm: root.gainVM.progressVM
    }

    TavroAlertSheet {
        vm: root.gainVM.alertVM
    }

    TavroMusicLibrarySheet {
        allowMultipleSelection: true
        presented: root.gainVM.isPresentedMusicLibrary
        // Closes first, then hands over what was chosen.
        onCloseRequested: root.gainVM.isPresentedMusicLibrary = false
        onDismissed: urls => root.gainVM.add(urls)
    }

    TavroRecentPickerSheet {
        recentFiles: root.gainVM.recentFiles
        allowMultipleSelection: true
        presented: root.gainVM.isPresentedRecent
        // Hands over what was chosen, then closes.
        onUrlsConfirmed: urls => root.gainVM.add(urls)
        onCloseRequested: root.gainVM.isPresentedRecent = false
    }

    // A settings sheet, made afresh at each opening of its editor. Loaded by
    // URL: Qt 6.4's Loader cannot make a component of this file.
    component ConfigSheet: Loader {
        id: sheetLoader
        property GainConfigEditor editor
        active: editor !== null
        source: "GainConfigView.qml"
        Binding {
            target: sheetLoader.item
            property: "editor"
            value: sheetLoader.editor
            when: sheetLoader.status === Loader.Ready
        }
    }

    // The window's settings sheet and a row's. A row's lives here, not in the
    // row's delegate, so list updates cannot close it.
    ConfigSheet {
        editor: mainState.configEditor
    }
    ConfigSheet {
        editor: mainState.rowConfigEditor
    }
}
