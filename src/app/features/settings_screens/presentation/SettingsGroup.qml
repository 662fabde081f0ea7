import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A titled card of settings rows, separated by thin dividers.
ColumnLayout {
    id: group

    property string title
    default property alias rows: card.data

    Layout.fillWidth: true
    spacing: AppTheme.spacingSm

    Label {
        visible: group.title.length > 0
        Layout.leftMargin: AppTheme.spacingSm
        text: group.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.6
        color: AppTheme.textSecondary
        Accessible.role: Accessible.Heading
        Accessible.name: group.title
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight
        radius: AppTheme.cardRadius
        color: AppTheme.card
        border.width: AppTheme.cardBorderWidth
        border.color: Qt.rgba(AppTheme.cardBorder.r, AppTheme.cardBorder.g, AppTheme.cardBorder.b, 0.5)
        clip: true
        ColumnLayout {
            id: card
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
}
