import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace

// The frosted navigation rail: brand mark, the sections, Settings at the bottom.
LiquidGlassPanel {
    id: rail

    required property WorkspaceController workspace
    // The location, re-read on every move.
    required property string location

    implicitWidth: AppTheme.railWidth
    padding: 0
    borderRadius: AppTheme.workspaceRadius
    blur: AppTheme.glassList.blur
    fillOpacity: AppTheme.glassList.opacity

    function selected(path) {
        return rail.location === path || rail.location.startsWith(path + "/") || rail.location.startsWith(path + "?")
    }

    component RailButton: AbstractButton {
        id: button
        required property string path
        required property string label
        required property string iconName
        required property string selectedIcon
        property bool dot: false
        readonly property bool isSelected: rail.selected(path)

        objectName: "rail_" + path.substring(1)
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: AppTheme.railButtonSize
        implicitHeight: AppTheme.railButtonSize
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        ToolTip.text: label
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 300
        onClicked: rail.workspace.open(path)

        background: Rectangle {
            radius: AppTheme.buttonRadius + 4
            color: button.isSelected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                   : button.hovered ? AppTheme.chip : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: AppTheme.primary
            // The accent bar on the selected item's left edge.
            Rectangle {
                visible: button.isSelected
                x: -AppTheme.spacingMd + 2
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: parent.height * 0.55
                radius: 2
                color: AppTheme.primary
            }
        }
        contentItem: Item {
            VectorIcon {
                anchors.centerIn: parent
                width: AppTheme.topBarIconSize + 2
                height: width
                name: button.isSelected ? button.selectedIcon : button.iconName
                color: button.isSelected ? AppTheme.primary : AppTheme.textSecondary
            }
            Rectangle {
                objectName: "unreadDot"
                visible: button.dot
                x: parent.width / 2 + 6
                y: parent.height / 2 - 14
                width: 10; height: 10; radius: 5
                color: AppTheme.error
                border.width: 2
                border.color: AppTheme.surface
            }
        }
    }

    child: ColumnLayout {
        spacing: AppTheme.spacingSm

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingLg
            Layout.bottomMargin: AppTheme.spacingLg
            width: AppTheme.brandMarkSize
            height: AppTheme.brandMarkSize
            radius: AppTheme.buttonRadius + 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppTheme.brandGradientStart }
                GradientStop { position: 1; color: AppTheme.brandGradientEnd }
            }
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Corvane")
            VectorIcon { anchors.centerIn: parent; width: AppTheme.topBarIconSize; height: width; name: "call"; color: "white" }
        }

        RailButton { path: "/phone"; label: qsTr("Phone"); iconName: "call_outline"; selectedIcon: "call" }
        RailButton {
            path: "/messages"; label: qsTr("Messages"); iconName: "message"; selectedIcon: "message_filled"
            dot: rail.workspace.messagesUnread
        }
        RailButton { path: "/contacts"; label: qsTr("Contacts"); iconName: "person_outline"; selectedIcon: "person" }
        RailButton { path: "/recents"; label: qsTr("Recents"); iconName: "history"; selectedIcon: "history_filled" }
        RailButton { path: "/voicemail"; label: qsTr("Voicemail"); iconName: "voicemail"; selectedIcon: "voicemail_filled" }

        Item { Layout.fillHeight: true }

        RailButton {
            Layout.bottomMargin: AppTheme.spacingLg
            path: "/settings"; label: qsTr("Settings"); iconName: "settings"; selectedIcon: "settings_filled"
        }
    }
}
