import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A question with "Cancel" and one red action.
Dialog {
    id: dialog

    property string text
    property string confirmText
    signal confirmed()

    modal: true
    focus: true
    width: Math.min(parent ? parent.width - 2 * AppTheme.spacingXl : 420, 420)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: AppTheme.spacingXl
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    onOpened: cancelButton.forceActiveFocus()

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
        objectName: dialog.objectName + "Text"
        text: dialog.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.bodySize
    }
    footer: RowLayout {
        spacing: AppTheme.spacingMd
        Item { Layout.fillWidth: true }
        DialogButton {
            id: cancelButton
            objectName: dialog.objectName + "Cancel"
            Layout.bottomMargin: AppTheme.spacingXl
            kind: "outlined"
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: dialog.objectName + "Confirm"
            Layout.bottomMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            kind: "danger"
            text: dialog.confirmText
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
