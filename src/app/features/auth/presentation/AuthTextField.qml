import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// A labelled text field of the sign-in forms, with its error text below and an
// optional eye button for hidden input.
ColumnLayout {
    id: field

    property string label
    property alias text: input.text
    property string errorText
    property bool secret: false
    property bool hidden: secret
    property alias inputItem: input
    signal accepted()

    spacing: AppTheme.spacingXs

    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: field.label
        echoMode: field.secret && field.hidden ? TextInput.Password : TextInput.Normal
        color: AppTheme.textPrimary
        placeholderTextColor: AppTheme.fieldHint
        selectByMouse: true
        rightPadding: field.secret ? 44 : 12
        leftPadding: 14
        topPadding: 14
        bottomPadding: 14
        font.pixelSize: 15
        Accessible.name: field.label
        Accessible.description: field.errorText
        background: Rectangle {
            radius: 14
            color: AppTheme.fieldFill
            border.width: input.activeFocus ? 2 : 1
            border.color: field.errorText.length > 0 ? AppTheme.error
                          : (input.activeFocus ? AppTheme.brandBlue : AppTheme.outlineVariant)
        }
        onAccepted: field.accepted()

        AbstractButton {
            id: eye
            visible: field.secret
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 32
            focusPolicy: Qt.TabFocus
            text: field.hidden ? qsTr("Show") : qsTr("Hide")
            ToolTip.text: field.hidden ? qsTr("Show password") : qsTr("Hide password")
            ToolTip.visible: hovered
            Accessible.name: ToolTip.text
            Accessible.onPressAction: clicked()
            onClicked: field.hidden = !field.hidden
            contentItem: Label {
                text: eye.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: AppTheme.brandBlue
            }
            background: Rectangle {
                radius: 8
                color: eye.hovered ? AppTheme.chip : "transparent"
                border.width: eye.visualFocus ? 1 : 0
                border.color: AppTheme.brandBlue
            }
        }
    }

    Label {
        Layout.fillWidth: true
        visible: field.errorText.length > 0
        text: field.errorText
        color: AppTheme.error
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
}
