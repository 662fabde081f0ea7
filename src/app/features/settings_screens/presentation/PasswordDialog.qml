import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.SettingsScreens

// Change the password: the current one and the new one twice. The server
// checks them; a refusal keeps what was typed.
Dialog {
    id: dialog

    required property SettingsScreenController controller
    property string failure

    objectName: "passwordDialog"
    modal: true
    focus: true
    title: qsTr("Change Password")
    width: Math.min(parent ? parent.width - 2 * AppTheme.spacingXl : 440, 440)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: AppTheme.spacingXl
    closePolicy: dialog.controller.changingPassword ? Popup.NoAutoClose : Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    function openEmpty() {
        current.text = ""
        fresh.text = ""
        confirmation.text = ""
        failure = ""
        open()
        current.forceActiveFocus()
    }

    Connections {
        target: dialog.controller
        function onPasswordChangeFinished(ok, message) {
            if (!dialog.visible)
                return
            if (ok)
                dialog.close()
            else
                dialog.failure = message
        }
    }

    component PasswordField: TextField {
        id: field
        property string label
        Layout.fillWidth: true
        echoMode: TextInput.Password
        placeholderText: label
        placeholderTextColor: AppTheme.fieldHint
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.bodySize
        leftPadding: AppTheme.spacingLg
        implicitHeight: 48
        enabled: !dialog.controller.changingPassword
        Accessible.name: label
        Accessible.passwordEdit: true
        background: Rectangle {
            radius: AppTheme.fieldRadius
            color: AppTheme.fieldFill
            border.width: field.activeFocus ? AppTheme.fieldFocusBorderWidth : 1
            border.color: field.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
        }
    }

    background: Rectangle {
        radius: AppTheme.cardRadius
        color: AppTheme.dialog
        border.width: 1
        border.color: AppTheme.cardBorder
    }
    header: Label {
        text: dialog.title
        leftPadding: AppTheme.spacingXl
        rightPadding: AppTheme.spacingXl
        topPadding: AppTheme.spacingXl
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.dialogTitleSize
        font.weight: AppTheme.dialogTitleWeight
        Accessible.role: Accessible.Heading
    }
    contentItem: ColumnLayout {
        spacing: AppTheme.spacingMd
        Label {
            Layout.fillWidth: true
            text: qsTr("Enter your current password and choose a new one.")
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
        }
        PasswordField { id: current; objectName: "currentPasswordField"; label: qsTr("Current Password") }
        PasswordField { id: fresh; objectName: "newPasswordField"; label: qsTr("New Password") }
        PasswordField {
            id: confirmation
            objectName: "confirmPasswordField"
            label: qsTr("Confirm Password")
            onAccepted: updateButton.clicked()
        }
        RowLayout {
            visible: dialog.failure.length > 0
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            VectorIcon { Layout.preferredWidth: 18; Layout.preferredHeight: 18; name: "error"; color: AppTheme.error }
            Label {
                objectName: "passwordFailure"
                Layout.fillWidth: true
                text: qsTr(dialog.failure)
                wrapMode: Text.Wrap
                color: AppTheme.error
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
        }
    }
    footer: RowLayout {
        spacing: AppTheme.spacingMd
        Item { Layout.fillWidth: true }
        DialogButton {
            objectName: "passwordCancelButton"
            Layout.bottomMargin: AppTheme.spacingXl
            kind: "outlined"
            text: qsTr("Cancel")
            enabled: !dialog.controller.changingPassword
            onClicked: dialog.close()
        }
        DialogButton {
            id: updateButton
            objectName: "passwordUpdateButton"
            Layout.bottomMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: qsTr("Update")
            busy: dialog.controller.changingPassword
            enabled: !busy
            onClicked: {
                dialog.failure = ""
                dialog.controller.changePassword(current.text, fresh.text, confirmation.text)
            }
        }
    }
}
