import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Telephony
import Corvane.Shared
import Corvane.Workspace

// The phone section's dialer: caller ID, the dialled number seeded from the
// recent calls, the full pad, and the connection banner while not registered.
FocusScope {
    id: card

    required property QtObject app
    required property WorkspaceController workspace
    required property MessageBarController messageBar
    readonly property PhoneController controller: app.callScreens.phone(card, messageBar)

    objectName: "phoneScreen"

    Component.onCompleted: {
        controller.fillsLastCalled = false
        workspace.seedDialer(controller)
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, AppTheme.dialerCardMaxWidth)
        spacing: AppTheme.spacingLg

        CallerIdBar {
            Layout.alignment: Qt.AlignHCenter
            controller: card.controller
        }
        DialSurface {
            id: surface
            Layout.fillWidth: true
            focus: true
            controller: card.controller
            padSize: "full"
            numberSize: 32
        }
        SipStatusBanner {
            objectName: "connectionBanner"
            Layout.fillWidth: true
            visible: card.controller.sipStatus !== "registered"
            status: card.controller.sipStatus
            errorText: card.controller.sipError
        }
    }
}
