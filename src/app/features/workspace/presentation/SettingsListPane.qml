import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace

// The settings entries: General, Profile, Audio.
FocusScope {
    id: pane

    required property WorkspaceController workspace
    required property string path

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingMd

        PaneHeader {
            Layout.fillWidth: true
            title: qsTr("Settings")
        }
        Repeater {
            model: [
                { path: "/settings", label: qsTr("General"), icon: "settings" },
                { path: "/settings/profile", label: qsTr("Profile"), icon: "person_outline" },
                { path: "/settings/audio", label: qsTr("Audio"), icon: "volume_up" }
            ]
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                readonly property bool selected: pane.path === modelData.path
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Accessible.name: modelData.label
                Accessible.onPressAction: clicked()
                onClicked: pane.workspace.open(modelData.path)
                background: Rectangle {
                    radius: AppTheme.listTileRadius
                    color: entry.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14) : entry.hovered ? AppTheme.chip : "transparent"
                    border.width: entry.visualFocus ? 2 : 0
                    border.color: AppTheme.primary
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingMd
                    VectorIcon {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        name: entry.modelData.icon
                        color: entry.selected ? AppTheme.primary : AppTheme.textSecondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.modelData.label
                        color: entry.selected ? AppTheme.primary : AppTheme.textPrimary
                        font.pixelSize: AppTheme.listTileTitleSize
                        font.weight: entry.selected ? Font.DemiBold : AppTheme.listTileTitleWeight
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
