import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// Icon, title and explanation at the top of a password page.
ColumnLayout {
    id: header

    required property AppTheme theme
    property string icon
    property color iconColor: theme.brandBlue
    property string title
    property string body

    spacing: theme.spacingMd

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        width: 72
        height: 72
        radius: 36
        color: Qt.rgba(header.iconColor.r, header.iconColor.g, header.iconColor.b, 0.14)
        Label {
            anchors.centerIn: parent
            text: header.icon
            font.pixelSize: 34
            color: header.iconColor
        }
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: header.title
        font.pixelSize: 24
        font.weight: Font.Bold
        color: header.theme.textPrimary
    }
    Label {
        Layout.fillWidth: true
        text: header.body
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: 14
        color: header.theme.textSecondary
    }
}
