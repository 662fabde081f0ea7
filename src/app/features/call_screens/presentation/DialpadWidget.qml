import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// The dial pad: twelve keys with their letters, highlighted under the mouse
// and shrinking to 98 % while pressed. Sizes: "full", "small", "compact".
GridLayout {
    id: pad

    required property var keys          // [{key, letters}], three per row
    property string size: "full"
    readonly property real keyWidth: size === "full" ? 96 : (size === "small" ? 80 : 88)
    readonly property real keyHeight: size === "full" ? 64 : (size === "small" ? 48 : 50)
    signal keyPressed(string key)

    columns: 3
    rowSpacing: size === "full" ? 12 : 8
    columnSpacing: size === "full" ? 16 : 10

    Repeater {
        model: pad.keys
        delegate: AbstractButton {
            id: key
            required property var modelData
            objectName: "dialKey_" + modelData.key
            Layout.preferredWidth: pad.keyWidth
            Layout.preferredHeight: pad.keyHeight
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: modelData.key
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onSpacePressed: clicked()
            onClicked: pad.keyPressed(modelData.key)

            scale: pressed ? 0.98 : 1
            Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

            background: Rectangle {
                radius: pad.size === "full" ? 18 : 14
                // Light keys on the frosted card; a blue tint under the mouse.
                color: key.pressed ? Qt.tint(AppTheme.surface, Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.22))
                       : key.hovered ? Qt.tint(AppTheme.surface, Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.12))
                       : Qt.rgba(AppTheme.surface.r, AppTheme.surface.g, AppTheme.surface.b, AppTheme.dark ? 0.55 : 0.8)
                border.width: key.visualFocus ? 2 : 1
                border.color: key.visualFocus ? AppTheme.brandBlue : AppTheme.cardBorder
                Behavior on color { ColorAnimation { duration: 120 } }
            }
            contentItem: Item {
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: pad.size === "full" ? 0 : -2
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: key.modelData.key
                        color: AppTheme.textPrimary
                        font.pixelSize: pad.size === "full" ? 26 : 20
                        font.weight: Font.Medium
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        // An empty line keeps the digits of every row level.
                        text: key.modelData.letters.length > 0 ? key.modelData.letters : " "
                        color: AppTheme.textSecondary
                        font.pixelSize: pad.size === "full" ? 10 : 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.5
                    }
                }
            }
        }
    }
}
