import QtQuick
import QtQuick.Controls
import Corvane.Auth
import Corvane.Shared

// A flat text button in the brand colour.
Button {
    id: link


    flat: true
    Accessible.name: text
    Accessible.onPressAction: clicked()
    font.pixelSize: 14
    contentItem: Label {
        text: link.text
        font: link.font
        color: AppTheme.brandBlue
        opacity: link.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: link.hovered ? AppTheme.chip : "transparent"
        border.width: link.visualFocus ? 1 : 0
        border.color: AppTheme.brandBlue
    }
}
