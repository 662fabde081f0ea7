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
    title: qsTr("Conference Call")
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
        radius: AppTheme.buttonRadius
        color: AppTheme.primaryContainer
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10
            VectorIcon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                name: "meeting_room"
                color: AppTheme.dark ? "white" : AppTheme.brandBlue
            }
            Label {
                id: roomLabel
                objectName: "conferenceRoomLine"
                Layout.fillWidth: true
                text: qsTr("Conference Room: %1").arg(sheet.controller.conferenceRoom)
                color: AppTheme.dark ? "white" : AppTheme.brandBlue
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }

    SheetTextField {
        objectName: "conferenceExtension"
        Layout.fillWidth: true
        label: qsTr("Conference Extension")
        helpText: qsTr("Enter the conference room extension (e.g. from your PBX)")
        hint: qsTr("e.g., 3000")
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
        color: AppTheme.error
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
        spacing: AppTheme.spacingSm

        SheetButton {
            objectName: "sendToConferenceButton"
            Layout.fillWidth: true
            visible: sheet.controller.hasActiveCall
            text: qsTr("Send Call to Conference")
            iconName: "merge"
            onClicked: sheet.controller.sendToConference()
        }
        SheetButton {
            objectName: "joinConferenceButton"
            Layout.fillWidth: true
            kind: "outlined"
            text: qsTr("Join Conference")
            iconName: "call"
            onClicked: sheet.controller.joinConference()
        }
        SheetButton {
            objectName: "mergeConsultationButton"
            Layout.fillWidth: true
            visible: sheet.controller.hasConsultSession
            kind: "outlined"
            text: qsTr("Merge Consultation Call")
            iconName: "merge"
            onClicked: sheet.controller.mergeConsultation()
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingSm
            Layout.bottomMargin: AppTheme.spacingXs
            implicitHeight: AppTheme.dividerThickness
            color: AppTheme.divider
        }
        Label {
            text: qsTr("Add New Participant")
            color: AppTheme.textPrimary
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        SheetTextField {
            objectName: "participantNumber"
            Layout.fillWidth: true
            label: qsTr("Phone Number")
            hint: qsTr("Enter number to call")
            iconName: "person_add"
            clearable: true
            text: sheet.controller.number
            onEdited: (text) => sheet.controller.setNumber(text)
            onAccepted: sheet.controller.addParticipant()
            onCleared: sheet.controller.clearNumber()
        }
        CallKeyPad {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingXs
            keySize: AppTheme.conferenceKeySize
            keyColor: AppTheme.chip
            keyHoverColor: AppTheme.primaryContainer
            textColor: AppTheme.textPrimary
            focusColor: AppTheme.brandBlue
            onKeyPressed: (key) => sheet.controller.pressKey(key)
        }
        SheetButton {
            objectName: "addParticipantCallButton"
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingXs
            kind: "tonal"
            text: qsTr("Call & Add to Conference")
            iconName: "person_add"
            enabled: sheet.controller.canAddParticipant
            onClicked: sheet.controller.addParticipant()
        }
    }

    Label {
        Layout.fillWidth: true
        text: qsTr("Transfer calls to a conference room extension.\nAll participants dialing the same extension will be connected.")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: AppTheme.textSecondary
        font.pixelSize: 12
        lineHeight: 1.2
    }
}
