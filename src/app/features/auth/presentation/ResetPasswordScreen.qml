import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// Sets a new password from an e-mailed link ("token" and "email" of the location).
AuthPageFrame {
    id: screen

    required property QtObject app
    required property MessageBarController messageBar
    property string token
    property string email
    readonly property PasswordResetController reset: app.passwordReset
    // Re-read whenever the controller's state changes, not only the link.
    readonly property string shown: reset.status, reset.resetScreenContent(token, email)
    readonly property bool busy: reset.busy

    function toLogin() {
        reset.reset()
        app.router.go("/login")
    }
    function submit() {
        const errors = reset.submitNewPassword(email, token, password.text, confirmation.text)
        password.errorText = errors.password
        confirmation.errorText = errors.confirmation
    }

    onBack: toLogin()
    function checkLink() {
        if (screen.token.length > 0 && screen.email.length > 0)
            screen.reset.checkToken(screen.token, screen.email)
        else
            screen.reset.reset()
    }
    // Also when another link is opened while this page is showing.
    Component.onCompleted: Qt.callLater(checkLink)
    onTokenChanged: Qt.callLater(checkLink)
    onEmailChanged: Qt.callLater(checkLink)

    Connections {
        target: screen.reset
        function onErrorOccurred(message) { screen.messageBar.show(message, true) }
    }

    content: ColumnLayout {
        spacing: AppTheme.spacingLg

        // Invalid or expired link.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "invalid"
            spacing: AppTheme.spacingLg
            StatusHeader {
                Layout.fillWidth: true
                icon: "error"
                iconColor: AppTheme.error
                title: qsTr("Invalid Link")
                body: qsTr("This password reset link is invalid or has expired. Please request a new one.")
            }
            BrandButton {
                Layout.fillWidth: true
                text: qsTr("Request New Link")
                onClicked: { screen.reset.reset(); screen.app.router.go("/forgot-password") }
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Back to Login")
                onClicked: screen.toLogin()
            }
        }

        // Checking the link.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "validating"
            spacing: AppTheme.spacingLg
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
                palette.dark: AppTheme.brandBlue
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Validating reset link...")
                color: AppTheme.textSecondary
            }
        }

        // Done.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "success"
            spacing: AppTheme.spacingLg
            StatusHeader {
                Layout.fillWidth: true
                icon: "check"
                iconColor: AppTheme.call
                title: qsTr("Success!")
                body: qsTr("Your password has been successfully reset. You can now sign in with your new password.")
            }
            BrandButton {
                Layout.fillWidth: true
                text: qsTr("Return to Login")
                onClicked: screen.toLogin()
            }
        }

        // The new password.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "form"
            spacing: AppTheme.spacingLg
            StatusHeader {
                Layout.fillWidth: true
                icon: "key"
                title: qsTr("Set New Password")
                body: qsTr("Create a secure password to protect your account.")
            }
            AuthTextField {
                id: password
                Layout.fillWidth: true
                label: qsTr("New Password")
                secret: true
                enabled: !screen.busy
                onAccepted: confirmation.inputItem.forceActiveFocus()
            }
            AuthTextField {
                id: confirmation
                Layout.fillWidth: true
                label: qsTr("Confirm Password")
                secret: true
                enabled: !screen.busy
                onAccepted: screen.submit()
            }
            BrandButton {
                Layout.fillWidth: true
                text: qsTr("Reset Password")
                busy: screen.busy
                onClicked: screen.submit()
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Back to Login")
                enabled: !screen.busy
                onClicked: screen.toLogin()
            }
        }
    }
}
