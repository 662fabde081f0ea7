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
        spacing: AppTheme.spacingLg

        // The confirmation, once the server took the request.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.reset.status === "emailSent"
            spacing: AppTheme.spacingLg

            StatusHeader {
                Layout.fillWidth: true
                icon: "mail"
                iconColor: AppTheme.call
                title: qsTr("Check your email")
                body: qsTr("We sent a password reset link to:")
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: screen.reset.email
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.textPrimary
            }
            BrandButton {
                Layout.fillWidth: true
                text: qsTr("Return to Login")
                onClicked: screen.leave()
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Didn't receive it? Try again")
                onClicked: screen.reset.reset()
            }
        }

        // The form.
        ColumnLayout {
            Layout.fillWidth: true
            visible: screen.reset.status !== "emailSent"
            spacing: AppTheme.spacingLg

            StatusHeader {
                Layout.fillWidth: true
                icon: "key"
                title: qsTr("Forgot Password?")
                body: qsTr("Enter your email address and we'll send you a secure link to reset your password.")
            }
            AuthTextField {
                id: email
                Layout.fillWidth: true
                label: qsTr("Email Address")
                enabled: !screen.busy
                inputItem.focus: true
                onAccepted: screen.submit()
            }
            BrandButton {
                Layout.fillWidth: true
                text: qsTr("Send Reset Link")
                busy: screen.busy
                onClicked: screen.submit()
            }
            TextLinkButton {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Back to Login")
                enabled: !screen.busy
                onClicked: screen.leave()
            }
        }
    }
}
