import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// "Delete Contact": asks before deleting, "Cancel" or "Delete" (in the error colour).
Dialog {
    id: dialog

    property string name
    signal confirmed()

    objectName: "deleteContactDialog"
    modal: true
    focus: true
    title: qsTr("Delete Contact")
    width: Math.min(parent ? parent.width - 2 * AppTheme.spacingXl : 400, 400)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: AppTheme.spacingXl
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    background: Rectangle {
        radius: AppTheme.cardRadius
        color: AppTheme.dialog
        border.width: 1
        border.color: AppTheme.cardBorder
    }
    header: Label {
        text: dialog.title
        leftPadding: AppTheme.spacingXl
        rightPadding: AppTheme.spacingXl
        topPadding: AppTheme.spacingXl
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.dialogTitleSize
        font.weight: AppTheme.dialogTitleWeight
        Accessible.role: Accessible.Heading
    }
    contentItem: Label {
        objectName: "deleteContactText"
        text: qsTr("Are you sure you want to delete %1?").arg(dialog.name)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.bodySize
    }
    footer: RowLayout {
        spacing: AppTheme.spacingMd
        Item { Layout.fillWidth: true }
        SheetButton {
            objectName: "deleteCancelButton"
            Layout.bottomMargin: AppTheme.spacingXl
            kind: "outlined"
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        AbstractButton {
            id: deleteButton
            objectName: "deleteConfirmButton"
            Layout.bottomMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            implicitHeight: AppTheme.buttonHeight
            implicitWidth: deleteLabel.implicitWidth + 40
            text: qsTr("Delete")
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
            background: Rectangle {
                radius: AppTheme.buttonRadius
                color: AppTheme.error
                opacity: deleteButton.down ? 0.85 : 1
                border.width: deleteButton.visualFocus ? 2 : 0
                border.color: AppTheme.textPrimary
            }
            contentItem: Label {
                id: deleteLabel
                text: deleteButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: AppTheme.onError
                font.pixelSize: AppTheme.buttonTextSize
                font.weight: AppTheme.buttonTextWeight
            }
        }
    }
}
