import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// Transfer the call: a destination typed or keyed in, then a blind or an
// attended (consult first) transfer.
CallSheet {
    id: sheet

    required property QtObject app
    required property MessageBarController messageBar
    readonly property TransferDialogController controller: app.callScreens.transferDialog(sheet, messageBar)

    objectName: "transferDialog"
    title: qsTr("Transfer Call")
    busy: controller.busy
    onCloseClicked: controller.requestClose()
    onOpened: destination.inputItem.forceActiveFocus()

    Connections {
        target: sheet.controller
        function onCloseRequested() { sheet.close() }
    }

    SheetTextField {
        id: destination
        objectName: "transferDestination"
        Layout.fillWidth: true
        label: qsTr("Destination")
        hint: qsTr("Enter extension or phone number")
        iconName: "phone_forwarded"
        clearable: true
        enabled: !sheet.busy
        text: sheet.controller.destination
        errorText: sheet.controller.error
        onEdited: (text) => sheet.controller.setDestination(text)
        onAccepted: sheet.controller.blindTransfer()
        onCleared: sheet.controller.clearDestination()
    }

    CallKeyPad {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: AppTheme.spacingXs
        enabled: !sheet.busy
        keySize: AppTheme.transferKeySize
        keyColor: AppTheme.chip
        keyHoverColor: AppTheme.primaryContainer
        textColor: AppTheme.textPrimary
        focusColor: AppTheme.brandBlue
        onKeyPressed: (key) => sheet.controller.pressKey(key)
    }

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: sheet.busy
        running: visible
    }
    SheetButton {
        objectName: "blindTransferButton"
        Layout.fillWidth: true
        visible: !sheet.busy
        text: qsTr("Blind Transfer")
        iconName: "phone_forwarded"
        onClicked: sheet.controller.blindTransfer()
    }
    SheetButton {
        objectName: "attendedTransferButton"
        Layout.fillWidth: true
        visible: !sheet.busy
        kind: "outlined"
        text: qsTr("Consult First (Attended)")
        iconName: "people"
        onClicked: sheet.controller.attendedTransfer()
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("Blind Transfer: Call is immediately transferred.\nAttended: Speak with recipient before transferring.")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: AppTheme.textSecondary
        font.pixelSize: 12
        lineHeight: 1.2
    }
}
