import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// Icon, title and explanation at the top of a password page.
ColumnLayout {
    id: header

    /// Name of a shared vector icon.
    property string icon
    property color iconColor: AppTheme.brandBlue
    property string title
    property string body

    spacing: AppTheme.spacingMd

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        width: 72
        height: 72
        radius: 36
        color: Qt.rgba(header.iconColor.r, header.iconColor.g, header.iconColor.b, 0.14)
        VectorIcon {
            anchors.centerIn: parent
            width: 34
            height: 34
            name: header.icon
            color: header.iconColor
        }
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        text: header.title
        font.pixelSize: 24
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }
    Label {
        Layout.fillWidth: true
        text: header.body
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: 14
        color: AppTheme.textSecondary
    }
}
