pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.UIKit

// Chooses tracks of the user's music library by playlist. OK asks to close,
// then hands back the chosen tracks' files (access to each started) in the
// order they were chosen; Cancel asks to close, then hands back an empty
// array. The library keeps the playlist and the choice for the next time.
// While the music folder is still being read, the sheet says so.
TavroSheet {
    id: sheet

    // A TavroMusicLibrary; untyped, as its shared instance is registered under
    // the same class, which qmllint then cannot tell apart.
    property var library: TavroSharedMusicLibrary
    property bool allowMultipleSelection: false
    readonly property color accent: style.accent

    signal closeRequested
    signal dismissed(var urls)

    objectName: "tavro_music_sheet"
    padding: 0
    defaultButton: okButton
    cancelButton: cancelButton

    onAboutToShow: if (library) library.load()

    TavroMusicArtwork {}

    ColumnLayout {
        spacing: 0

        Item {
            Layout.minimumWidth: 800
            Layout.minimumHeight: 450 - buttons.implicitHeight - 1
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "tavro_music_error"
                visible: sheet.library && sheet.library.errorMessage !== ""
                anchors.fill: parent
                anchors.margins: 16
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTr("Error: ") + (sheet.library ? sheet.library.errorMessage : "")
                // Red that reads on light and on dark windows.
                color: sheet.style.errorText
            }

            ColumnLayout {
                objectName: "tavro_music_busy"
                visible: !sheet.library || (!sheet.library.hasLibrary && sheet.library.errorMessage === "")
                anchors.centerIn: parent
                spacing: 8

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Reading music library...")
                    color: palette.placeholderText
                }
            }

            RowLayout {
                visible: sheet.library && sheet.library.hasLibrary
                anchors.fill: parent
                spacing: 0

                Control {
                    id: sidebar

                    objectName: "tavro_music_playlists"
                    Layout.preferredWidth: 200
                    Layout.fillHeight: true
                    focusPolicy: Qt.StrongFocus
                    padding: 0

                    Keys.onUpPressed: sheet.library.selectPlaylist(Math.max(-1, sheet.library.selectedPlaylistIndex - 1))
                    Keys.onDownPressed: sheet.library.selectPlaylist(
                                            Math.min(playlists.count - 2, sheet.library.selectedPlaylistIndex + 1))

                    background: Item {
                        TavroFocusFrame {
                            control: sidebar
                            inside: true
                        }
                    }

                    // Declared here and handed over: an id inside the deferred
                    // property would make it immediate.
                    contentItem: playlists

                    ListView {
                        id: playlists

                        clip: true
                        // Margins, not a header and footer: Qt 6.4's views cannot
                        // make those components of this file.
                        topMargin: 9
                        bottomMargin: 9
                        spacing: 4
                        boundsBehavior: Flickable.StopAtBounds
                        model: sheet.library ? sheet.library.playlistsModel : null
                        ScrollBar.vertical: ScrollBar {}

                        delegate: Item {
                            id: entry

                            required property string name
                            required property int playlistIndex
                            required property bool isSelected

                            width: ListView.view.width
                            height: label.implicitHeight + 20

                            Rectangle {
                                x: 9
                                width: parent.width - 18
                                height: parent.height
                                radius: 10
                                color: entry.isSelected ? sheet.accent : sheet.style.faintFill

                                Label {
                                    id: label
                                    objectName: "tavro_music_playlist_name"
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    verticalAlignment: Text.AlignVCenter
                                    text: entry.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: entry.isSelected ? palette.highlightedText : palette.text
                                }
                                TapHandler {
                                    onTapped: sheet.library.selectPlaylist(entry.playlistIndex)
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    color: sheet.style.separator
                }

                TavroMusicPlayListView {
                    focus: true
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    library: sheet.library
                    selectedColor: sheet.accent
                    allowMultipleSelection: sheet.allowMultipleSelection
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: sheet.style.separator
        }

        RowLayout {
            id: buttons

            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8

            Item { Layout.fillWidth: true }
            Button {
                id: cancelButton
                objectName: "tavro_music_cancel_btn"
                text: qsTr("Cancel")
                onClicked: {
                    sheet.closeRequested();
                    sheet.dismissed([]);
                }
                TavroFocusFrame {}
            }
            Button {
                id: okButton
                objectName: "tavro_music_ok_btn"
                text: qsTr("OK")
                enabled: sheet.library ? sheet.library.okEnabled : false
                onClicked: {
                    const urls = sheet.library.ok();
                    sheet.closeRequested();
                    sheet.dismissed(urls);
                }
                TavroFocusFrame {}
            }
        }
    }
}
