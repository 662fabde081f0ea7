import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// A text field of the call sheets: an optional label above, an icon in
// front, a clear button at the end while there is text, and an error below.
ColumnLayout {
    id: field

    property string label
    property string helpText
    property string hint
    property string iconName
    property string errorText
    property bool clearable: false
    property alias text: input.text
    property alias inputItem: input
    signal edited(string text)
    signal accepted()
    signal cleared()

    spacing: AppTheme.spacingXs

    Label {
        visible: field.label.length > 0
        text: field.label
        color: AppTheme.textPrimary
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Label {
        Layout.fillWidth: true
        visible: field.helpText.length > 0
        text: field.helpText
        color: AppTheme.textSecondary
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: field.hint
        color: AppTheme.textPrimary
        placeholderTextColor: AppTheme.fieldHint
        selectByMouse: true
        leftPadding: field.iconName.length > 0 ? 44 : 14
        rightPadding: clear.visible ? 44 : 14
        topPadding: 13
        bottomPadding: 13
        font.pixelSize: 16
        inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
        Accessible.name: field.label.length > 0 ? field.label : field.hint
        Accessible.description: field.errorText
        background: Rectangle {
            radius: AppTheme.fieldRadius
            color: AppTheme.fieldFill
            border.width: field.errorText.length > 0 ? (input.activeFocus ? AppTheme.fieldFocusedErrorBorderWidth
                                                                          : AppTheme.fieldErrorBorderWidth)
                                                     : (input.activeFocus ? AppTheme.fieldFocusBorderWidth : 0)
            border.color: field.errorText.length > 0 ? AppTheme.error : AppTheme.brandBlue
        }
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()

        VectorIcon {
            visible: field.iconName.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 13
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            name: field.iconName
            color: AppTheme.fieldIcon
        }
        AbstractButton {
            id: clear
            visible: field.clearable && input.text.length > 0
            enabled: input.enabled
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            focusPolicy: Qt.TabFocus
            ToolTip.text: qsTr("Clear")
            ToolTip.visible: hovered
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Clear")
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            onClicked: field.cleared()
            contentItem: VectorIcon { name: "close"; color: AppTheme.fieldIcon; anchors.centerIn: parent; width: 16; height: 16 }
            background: Rectangle {
                radius: width / 2
                color: clear.hovered ? AppTheme.chip : "transparent"
                border.width: clear.visualFocus ? 1 : 0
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
