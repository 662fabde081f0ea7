import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// An action button of the call sheets: "filled" (brand blue), "outlined"
// (brand-blue border) or "tonal" (light brand tint), with an optional icon.
AbstractButton {
    id: button

    property string iconName
    property string kind: "filled"
    readonly property color foreground: kind === "filled" ? AppTheme.onPrimary
                                        : (kind === "tonal" && AppTheme.dark ? "white" : AppTheme.brandBlue)

    implicitHeight: AppTheme.buttonHeight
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
                font.pixelSize: AppTheme.buttonTextSize
                font.weight: AppTheme.buttonTextWeight
            }
        }
    }
    background: Rectangle {
        radius: AppTheme.buttonRadius
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.45
        color: button.kind === "filled" ? AppTheme.brandBlue
               : (button.kind === "tonal" ? AppTheme.primaryContainer
                  : (button.hovered ? Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.08)
                                    : "transparent"))
        border.width: button.kind === "outlined" ? AppTheme.outlinedButtonBorderWidth : (button.visualFocus ? 2 : 0)
        border.color: button.kind === "outlined" || !button.visualFocus ? AppTheme.brandBlue : AppTheme.textPrimary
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
            border.color: AppTheme.brandBlue
        }
    }
}
