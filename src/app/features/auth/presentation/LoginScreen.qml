import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// The sign-in screen: brand mark, title and the form in a frosted panel.
Item {
    id: screen

    required property QtObject app
    required property AppTheme theme
    required property Item backdrop
    required property MessageBarController messageBar

    readonly property bool busy: app.auth.loading

    function submit() {
        const errors = app.auth.submitSignIn(email.text, password.text)
        email.errorText = errors.email
        password.errorText = errors.password
    }

    Connections {
        target: screen.app.auth
        function onErrorOccurred(message) {
            screen.messageBar.show(message, true)
            screen.app.auth.clearError()
        }
    }

    // A click outside the fields takes the keyboard focus away.
    MouseArea {
        anchors.fill: parent
        onClicked: screen.forceActiveFocus()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * screen.theme.spacingXxl
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(420, screen.width - 2 * screen.theme.spacingXl)
            x: (screen.width - width) / 2
            y: Math.max(screen.theme.spacingXxl, (screen.height - implicitHeight) / 2)
            spacing: screen.theme.spacingLg

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 88
                height: 88
                radius: 24
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: screen.theme.brandGradientStart }
                    GradientStop { position: 1; color: screen.theme.brandGradientEnd }
                }
                VectorIcon {
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    name: "call"
                    color: "white"
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Corvane"
                font.pixelSize: 32
                font.weight: Font.Bold
                color: screen.theme.textPrimary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Professional SIP Softphone"
                font.pixelSize: 15
                color: screen.theme.textSecondary
            }

            LiquidGlassPanel {
                Layout.fillWidth: true
                Layout.topMargin: screen.theme.spacingMd
                theme: screen.theme
                backdrop: screen.backdrop
                padding: screen.theme.glassForm.padding
                borderRadius: screen.theme.glassForm.borderRadius
                blur: screen.theme.glassForm.blur
                fillOpacity: screen.theme.glassForm.opacity

                child: ColumnLayout {
                    spacing: screen.theme.spacingLg

                    Label {
                        text: "Sign In"
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: screen.theme.textPrimary
                    }
                    AuthTextField {
                        id: email
                        objectName: "emailField"
                        Layout.fillWidth: true
                        theme: screen.theme
                        label: "Email Address"
                        enabled: !screen.busy
                        inputItem.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        inputItem.focus: true
                        onAccepted: password.inputItem.forceActiveFocus()
                    }
                    AuthTextField {
                        id: password
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        theme: screen.theme
                        label: "Password"
                        secret: true
                        enabled: !screen.busy
                        onAccepted: screen.submit()
                    }
                    TextLinkButton {
                        Layout.alignment: Qt.AlignRight
                        theme: screen.theme
                        text: "Forgot password?"
                        enabled: !screen.busy
                        onClicked: screen.app.router.push("/forgot-password")
                    }
                    BrandButton {
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        theme: screen.theme
                        text: "Sign In"
                        busy: screen.busy
                        onClicked: screen.submit()
                    }
                }
            }
        }
    }
}
