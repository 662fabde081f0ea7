import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// One settings row: an icon, a title with an optional subtitle, something at
// the right (a value, a switch, a button) and an optional chevron. The row is
// a button when `clickable`.
ItemDelegate {
    id: row

    property string iconName
    property color iconColor: AppTheme.primary
    property string title
    property string subtitle
    property string value
    property bool chevron: false
    property bool clickable: chevron
    property bool divider: true
    property color titleColor: AppTheme.textPrimary
    property bool centred: false
    /// Drawn in place of the icon (the account card's avatar).
    property Component leading: null
    default property alias trailing: trailingSlot.data

    Layout.fillWidth: true
    implicitHeight: Math.max(56, content.implicitHeight + 2 * AppTheme.spacingMd)
    focusPolicy: clickable ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: clickable
    leftPadding: AppTheme.spacingLg
    rightPadding: AppTheme.spacingLg
    Accessible.name: subtitle.length > 0 ? title + ", " + subtitle : title
    Accessible.description: value
    Accessible.onPressAction: if (clickable) clicked()
    Keys.onReturnPressed: if (clickable) clicked()
    Keys.onEnterPressed: if (clickable) clicked()

    background: Rectangle {
        color: row.clickable && (row.down || row.hovered) ? AppTheme.chip : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: AppTheme.primary
        Rectangle {
            visible: row.divider
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: row.iconName.length > 0 ? AppTheme.spacingLg + 36 + AppTheme.spacingMd : AppTheme.spacingLg
            height: AppTheme.dividerThickness
            color: AppTheme.divider
        }
    }

    contentItem: RowLayout {
        id: content
        spacing: AppTheme.spacingMd

        Loader {
            active: row.leading !== null
            visible: active
            sourceComponent: row.leading
        }
        Rectangle {
            visible: row.iconName.length > 0
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 10
            color: Qt.rgba(row.iconColor.r, row.iconColor.g, row.iconColor.b, 0.12)
            VectorIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                name: row.iconName
                color: row.iconColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                color: row.titleColor
                font.pixelSize: AppTheme.listTileTitleSize
                font.weight: row.centred ? Font.DemiBold : AppTheme.listTileTitleWeight
                horizontalAlignment: row.centred ? Text.AlignHCenter : Text.AlignLeft
                elide: Text.ElideRight
            }
            Label {
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
                elide: Text.ElideRight
            }
        }
        Label {
            visible: row.value.length > 0
            text: row.value
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.listTileSubtitleSize + 1
        }
        RowLayout {
            id: trailingSlot
            spacing: AppTheme.spacingSm
        }
        VectorIcon {
            visible: row.chevron
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: "chevron_right"
            color: AppTheme.textSecondary
        }
    }
}
