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
        spacing: screen.theme.spacingLg

        // Invalid or expired link.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "invalid"
            spacing: screen.theme.spacingLg
            StatusHeader {
                Layout.fillWidth: true
                theme: screen.theme
                icon: "\u2716"
                iconColor: screen.theme.error
                title: "Invalid Link"
                body: "This password reset link is invalid or has expired. Please request a new one."
            }
            BrandButton {
                Layout.fillWidth: true
                theme: screen.theme
                text: "Request New Link"
                onClicked: { screen.reset.reset(); screen.app.router.go("/forgot-password") }
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                theme: screen.theme
                text: "Back to Login"
                onClicked: screen.toLogin()
            }
        }

        // Checking the link.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "validating"
            spacing: screen.theme.spacingLg
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
                palette.dark: screen.theme.brandBlue
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Validating reset link..."
                color: screen.theme.textSecondary
            }
        }

        // Done.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "success"
            spacing: screen.theme.spacingLg
            StatusHeader {
                Layout.fillWidth: true
                theme: screen.theme
                icon: "\u2714"
                iconColor: screen.theme.call
                title: "Success!"
                body: "Your password has been successfully reset. You can now sign in with your new password."
            }
            BrandButton {
                Layout.fillWidth: true
                theme: screen.theme
                text: "Return to Login"
                onClicked: screen.toLogin()
            }
        }

        // The new password.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.shown === "form"
            spacing: screen.theme.spacingLg
            StatusHeader {
                Layout.fillWidth: true
                theme: screen.theme
                icon: "\u26B7"  // a key: present in the common system fonts
                title: "Set New Password"
                body: "Create a secure password to protect your account."
            }
            AuthTextField {
                id: password
                Layout.fillWidth: true
                theme: screen.theme
                label: "New Password"
                secret: true
                enabled: !screen.busy
                onAccepted: confirmation.inputItem.forceActiveFocus()
            }
            AuthTextField {
                id: confirmation
                Layout.fillWidth: true
                theme: screen.theme
                label: "Confirm Password"
                secret: true
                enabled: !screen.busy
                onAccepted: screen.submit()
            }
            BrandButton {
                Layout.fillWidth: true
                theme: screen.theme
                text: "Reset Password"
                busy: screen.busy
                onClicked: screen.submit()
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                theme: screen.theme
                text: "Back to Login"
                enabled: !screen.busy
                onClicked: screen.toLogin()
            }
        }
    }
}
