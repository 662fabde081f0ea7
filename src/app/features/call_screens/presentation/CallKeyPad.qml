import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Twelve round keys in four rows ("1" to "#"), for the in-call keypad and the
// transfer and conference sheets.
GridLayout {
    id: pad

    property real keySize: 64
    property color keyColor: Qt.rgba(1, 1, 1, 0.14)
    property color keyHoverColor: Qt.rgba(1, 1, 1, 0.24)
    property color textColor: "white"
    property color focusColor: "white"
    property real textSize: keySize * 0.4
    signal keyPressed(string key)

    columns: 3
    rowSpacing: keySize * 0.22
    columnSpacing: keySize * 0.34

    Repeater {
        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
        delegate: AbstractButton {
            id: key
            required property string modelData
            Layout.preferredWidth: pad.keySize
            Layout.preferredHeight: pad.keySize
            objectName: "padKey_" + modelData
            text: modelData
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: modelData
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: pad.keyPressed(modelData)

            background: Rectangle {
                radius: width / 2
                color: key.hovered || key.pressed ? pad.keyHoverColor : pad.keyColor
                opacity: key.enabled ? 1 : 0.5
                scale: key.pressed ? 0.94 : 1
                border.width: key.visualFocus ? 2 : 0
                border.color: pad.focusColor
                Behavior on scale { NumberAnimation { duration: 100 } }
                Behavior on color { ColorAnimation { duration: 120 } }
            }
            contentItem: Label {
                text: key.modelData
                color: pad.textColor
                opacity: key.enabled ? 1 : 0.5
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: pad.textSize
                font.weight: Font.Medium
            }
        }
    }
}
