import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// A modal sheet that slides up from the bottom over the call screen and
// takes the height its content needs (scrolling when the window is short).
// While `busy`, it cannot be closed.
Popup {
    id: sheet

    property string title
    property string titleIcon
    property bool busy: false
    default property alias content: column.data
    signal closeClicked()

    modal: true
    focus: true
    closePolicy: busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    width: Math.min(parent ? parent.width : 520, 520)
    height: Math.min(column.implicitHeight + topPadding + bottomPadding, parent ? parent.height - 24 : 600)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 24
    topPadding: 20

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 240; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0.6; to: 1; duration: 180 }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 180; easing.type: Easing.InCubic }
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -radius  // only the top corners are rounded
            radius: 24
            color: AppTheme.dialog
            border.width: 1
            border.color: AppTheme.cardBorder
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
            width: 40
            height: 4
            radius: 2
            color: AppTheme.outlineVariant
        }
    }

    contentItem: Flickable {
        clip: true
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: AppTheme.spacingMd

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                VectorIcon {
                    visible: sheet.titleIcon.length > 0
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    name: sheet.titleIcon
                    color: AppTheme.brandBlue
                }
                Label {
                    Layout.fillWidth: true
                    text: sheet.title
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.dialogTitleSize
                    font.weight: AppTheme.dialogTitleWeight
                }
                AbstractButton {
                    id: closeButton
                    objectName: "sheetCloseButton"
                    implicitWidth: 36
                    implicitHeight: 36
                    enabled: !sheet.busy
                    focusPolicy: Qt.StrongFocus
                    ToolTip.text: qsTr("Close")
                    ToolTip.visible: hovered
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Close")
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    onClicked: sheet.closeClicked()
                    contentItem: VectorIcon { name: "close"; color: AppTheme.textSecondary; anchors.centerIn: parent; width: 20; height: 20 }
                    background: Rectangle {
                        radius: width / 2
                        color: closeButton.hovered ? AppTheme.chip : "transparent"
                        border.width: closeButton.visualFocus ? 2 : 0
                        border.color: AppTheme.brandBlue
                    }
                }
            }
        }
    }
}
