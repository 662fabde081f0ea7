import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// An action button of the call sheets: "filled" (brand blue), "outlined"
// (brand-blue border) or "tonal" (light brand tint), with an optional icon.
AbstractButton {
    id: button

    required property AppTheme theme
    property string iconName
    property string kind: "filled"
    readonly property color foreground: kind === "filled" ? theme.onPrimary
                                        : (kind === "tonal" && theme.dark ? "white" : theme.brandBlue)

    implicitHeight: theme.buttonHeight
    implicitWidth: row.implicitWidth + 40
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            VectorIcon {
                visible: button.iconName.length > 0
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                name: button.iconName
                color: button.foreground
            }
            Label {
                text: button.text
                color: button.foreground
                font.pixelSize: button.theme.buttonTextSize
                font.weight: button.theme.buttonTextWeight
            }
        }
    }
    background: Rectangle {
        radius: button.theme.buttonRadius
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.45
        color: button.kind === "filled" ? button.theme.brandBlue
               : (button.kind === "tonal" ? button.theme.primaryContainer
                  : (button.hovered ? Qt.rgba(button.theme.brandBlue.r, button.theme.brandBlue.g, button.theme.brandBlue.b, 0.08)
                                    : "transparent"))
        border.width: button.kind === "outlined" ? button.theme.outlinedButtonBorderWidth : (button.visualFocus ? 2 : 0)
        border.color: button.kind === "outlined" || !button.visualFocus ? button.theme.brandBlue : button.theme.textPrimary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: button.hovered && button.kind !== "outlined" ? 0.1 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            visible: button.visualFocus
            border.width: 2
            border.color: button.theme.brandBlue
        }
    }
}
