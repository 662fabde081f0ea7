import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// Asks for a password reset link by e-mail.
AuthPageFrame {
    id: screen

    required property QtObject app
    required property MessageBarController messageBar
    readonly property PasswordResetController reset: app.passwordReset
    readonly property bool busy: reset.busy

    function leave() {
        reset.reset()
        app.router.pop()
    }
    function submit() {
        email.errorText = reset.submitForgotPassword(email.text)
    }

    onBack: leave()

    Connections {
        target: screen.reset
        function onErrorOccurred(message) {
            screen.messageBar.show(message, true)
            screen.reset.clearError()
        }
    }

    content: ColumnLayout {
        spacing: screen.theme.spacingLg

        // The confirmation, once the server took the request.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.reset.status === "emailSent"
            spacing: screen.theme.spacingLg

            StatusHeader {
                Layout.fillWidth: true
                theme: screen.theme
                icon: "\u2709"
                iconColor: screen.theme.call
                title: "Check your email"
                body: "We sent a password reset link to:"
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: screen.reset.email
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: screen.theme.textPrimary
            }
            BrandButton {
                Layout.fillWidth: true
                theme: screen.theme
                text: "Return to Login"
                onClicked: screen.leave()
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                theme: screen.theme
                text: "Didn't receive it? Try again"
                onClicked: screen.reset.reset()
            }
        }

        // The form.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.reset.status !== "emailSent"
            spacing: screen.theme.spacingLg

            StatusHeader {
                Layout.fillWidth: true
                theme: screen.theme
                icon: "\u26B7"  // a key: present in the common system fonts
                title: "Forgot Password?"
                body: "Enter your email address and we'll send you a secure link to reset your password."
            }
            AuthTextField {
                id: email
                Layout.fillWidth: true
                theme: screen.theme
                label: "Email Address"
                enabled: !screen.busy
                inputItem.focus: true
                onAccepted: screen.submit()
            }
            BrandButton {
                Layout.fillWidth: true
                theme: screen.theme
                text: "Send Reset Link"
                busy: screen.busy
                onClicked: screen.submit()
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                theme: screen.theme
                text: "Back to Login"
                enabled: !screen.busy
                onClicked: screen.leave()
            }
        }
    }
}
