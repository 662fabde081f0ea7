import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Auth
import Corvane.Shared

// The sign-in screen: brand mark, title and the form in a frosted panel.
Item {
    id: screen

    required property QtObject app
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
    // An error announced before this screen opened (the session expired
    // while another screen was showing).
    Component.onCompleted: {
        if (app.auth.errorMessage !== "") {
            messageBar.show(app.auth.errorMessage, true)
            app.auth.clearError()
        }
    }

    // A click outside the fields takes the keyboard focus away.
    MouseArea {
        anchors.fill: parent
        onClicked: screen.forceActiveFocus()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * AppTheme.spacingXxl
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(420, screen.width - 2 * AppTheme.spacingXl)
            x: (screen.width - width) / 2
            y: Math.max(AppTheme.spacingXxl, (screen.height - implicitHeight) / 2)
            spacing: AppTheme.spacingLg

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 88
                height: 88
                radius: 24
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.brandGradientStart }
                    GradientStop { position: 1; color: AppTheme.brandGradientEnd }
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
                text: qsTr("Corvane")
                font.pixelSize: 32
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Professional SIP Softphone")
                font.pixelSize: 15
                color: AppTheme.textSecondary
            }

            LiquidGlassPanel {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingMd
                backdrop: screen.backdrop
                padding: AppTheme.glassForm.padding
                borderRadius: AppTheme.glassForm.borderRadius
                blur: AppTheme.glassForm.blur
                fillOpacity: AppTheme.glassForm.opacity

                child: ColumnLayout {
                    spacing: AppTheme.spacingLg

                    Label {
                        text: qsTr("Sign In")
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: AppTheme.textPrimary
                    }
                    AuthTextField {
                        id: email
                        objectName: "emailField"
                        Layout.fillWidth: true
                        label: qsTr("Email Address")
                        enabled: !screen.busy
                        inputItem.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        inputItem.focus: true
                        onAccepted: password.inputItem.forceActiveFocus()
                    }
                    AuthTextField {
                        id: password
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        label: qsTr("Password")
                        secret: true
                        enabled: !screen.busy
                        onAccepted: screen.submit()
                    }
                    TextLinkButton {
                        Layout.alignment: Qt.AlignRight
                        text: qsTr("Forgot password?")
                        enabled: !screen.busy
                        onClicked: screen.app.router.push("/forgot-password")
                    }
                    BrandButton {
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        text: qsTr("Sign In")
                        busy: screen.busy
                        onClicked: screen.submit()
                    }
                }
            }
        }
    }
}
