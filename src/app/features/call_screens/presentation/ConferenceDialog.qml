import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// The conference room: send the call there, join it, merge a consultation
// call into it, or call a new participant and add them.
CallSheet {
    id: sheet

    required property QtObject app
    required property MessageBarController messageBar
    readonly property ConferenceDialogController controller: app.callScreens.conferenceDialog(sheet, messageBar)

    objectName: "conferenceDialog"
    title: "Conference Call"
    titleIcon: "group"
    busy: controller.busy
    onCloseClicked: controller.requestClose()

    Connections {
        target: sheet.controller
        function onCloseRequested() { sheet.close() }
    }

    Rectangle {
        Layout.fillWidth: true
        visible: sheet.controller.conferenceRoom.length > 0
        implicitHeight: roomLabel.implicitHeight + 20
        radius: sheet.theme.buttonRadius
        color: sheet.theme.primaryContainer
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10
            VectorIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                name: "meeting_room"
                color: sheet.theme.dark ? "white" : sheet.theme.brandBlue
            }
            Label {
                id: roomLabel
                objectName: "conferenceRoomLine"
                Layout.fillWidth: true
                text: "Conference Room: " + sheet.controller.conferenceRoom
                color: sheet.theme.dark ? "white" : sheet.theme.brandBlue
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }

    SheetTextField {
        objectName: "conferenceExtension"
        Layout.fillWidth: true
        theme: sheet.theme
        label: "Conference Extension"
        helpText: "Enter the conference room extension (e.g. from your PBX)"
        hint: "e.g., 3000"
        iconName: "meeting_room"
        enabled: !sheet.busy
        text: sheet.controller.extension
        onEdited: (text) => sheet.controller.setExtension(text)
    }

    Label {
        objectName: "conferenceError"
        Layout.fillWidth: true
        visible: sheet.controller.error.length > 0
        text: sheet.controller.error
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: sheet.theme.error
        font.pixelSize: 13
    }

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: sheet.busy
        running: visible
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: !sheet.busy
        spacing: sheet.theme.spacingSm

        SheetButton {
            objectName: "sendToConferenceButton"
            Layout.fillWidth: true
            visible: sheet.controller.hasActiveCall
            theme: sheet.theme
            text: "Send Call to Conference"
            iconName: "merge"
            onClicked: sheet.controller.sendToConference()
        }
        SheetButton {
            objectName: "joinConferenceButton"
            Layout.fillWidth: true
            theme: sheet.theme
            kind: "outlined"
            text: "Join Conference"
            iconName: "call"
            onClicked: sheet.controller.joinConference()
        }
        SheetButton {
            objectName: "mergeConsultationButton"
            Layout.fillWidth: true
            visible: sheet.controller.hasConsultSession
            theme: sheet.theme
            kind: "outlined"
            text: "Merge Consultation Call"
            iconName: "merge"
            onClicked: sheet.controller.mergeConsultation()
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: sheet.theme.spacingSm
            Layout.bottomMargin: sheet.theme.spacingXs
            implicitHeight: sheet.theme.dividerThickness
            color: sheet.theme.divider
        }
        Label {
            text: "Add New Participant"
            color: sheet.theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        SheetTextField {
            objectName: "participantNumber"
            Layout.fillWidth: true
            theme: sheet.theme
            label: "Phone Number"
            hint: "Enter number to call"
            iconName: "person_add"
            clearable: true
            text: sheet.controller.number
            onEdited: (text) => sheet.controller.setNumber(text)
            onAccepted: sheet.controller.addParticipant()
            onCleared: sheet.controller.clearNumber()
        }
        CallKeyPad {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: sheet.theme.spacingXs
            keySize: sheet.app.compactView.compact ? 38 : 46
            keyColor: sheet.theme.chip
            keyHoverColor: sheet.theme.primaryContainer
            textColor: sheet.theme.textPrimary
            focusColor: sheet.theme.brandBlue
            onKeyPressed: (key) => sheet.controller.pressKey(key)
        }
        SheetButton {
            objectName: "addParticipantCallButton"
            Layout.fillWidth: true
            Layout.topMargin: sheet.theme.spacingXs
            theme: sheet.theme
            kind: "tonal"
            text: "Call & Add to Conference"
            iconName: "person_add"
            enabled: sheet.controller.canAddParticipant
            onClicked: sheet.controller.addParticipant()
        }
    }

    Label {
        Layout.fillWidth: true
        text: "Transfer calls to a conference room extension.\nAll participants dialing the same extension will be connected."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: sheet.theme.textSecondary
        font.pixelSize: 12
        lineHeight: 1.2
    }
}
