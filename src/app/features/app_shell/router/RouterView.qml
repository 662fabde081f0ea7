import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AppShell
import Corvane.Shared
import Corvane.Auth
import Corvane.CallScreens

// Shows the page on top of the router's stack. A page that stays the same
// across a router rebuild (the sign-in screen through loading and errors) is
// not recreated.
Item {
    id: view

    required property QtObject app
    required property Item backdrop
    required property MessageBarController messageBar
    readonly property AppRouter router: app.router
    readonly property string page: router ? router.page : "splash"
    readonly property string section: router && router.inShell ? "shell" : page

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: {
            switch (view.section) {
            case "splash": return splash
            case "login": return login
            case "forgotPassword": return forgot
            case "resetPassword": return resetPassword
            case "shell": return shell
            case "call": return activeCall
            case "incomingCall": return incomingCall
            default: return notFound
            }
        }
    }

    Component { id: splash; SplashScreen {} }
    Component {
        id: login
        LoginScreen { app: view.app; backdrop: view.backdrop; messageBar: view.messageBar }
    }
    Component {
        id: forgot
        ForgotPasswordScreen { app: view.app; backdrop: view.backdrop; messageBar: view.messageBar }
    }
    Component {
        id: resetPassword
        ResetPasswordScreen {
            app: view.app; backdrop: view.backdrop; messageBar: view.messageBar
            token: view.router.params.token || ""
            email: view.router.params.email || ""
        }
    }
    Component {
        id: shell
        AppShellFrame {
            app: view.app; backdrop: view.backdrop; messageBar: view.messageBar; page: view.page
        }
    }
    Component {
        id: activeCall
        ActiveCallScreen { app: view.app; messageBar: view.messageBar }
    }
    Component { id: incomingCall; IncomingCallScreen { app: view.app } }
    Component {
        id: notFound
        Item {
            Label {
                anchors.centerIn: parent
                text: view.router ? view.router.errorText : ""
                color: AppTheme.textPrimary
                font.pixelSize: 16
            }
        }
    }
}
