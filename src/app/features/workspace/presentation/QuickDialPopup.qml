import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// The top bar's quick dial: a small pad below its button; it closes once a
// call has started and stays open with its text otherwise.
Popup {
    id: popup

    required property QtObject app
    required property MessageBarController messageBar

    objectName: "quickDialPopup"
    width: AppTheme.quickDialWidth
    padding: AppTheme.spacingLg
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

    background: Rectangle {
        radius: AppTheme.menuRadius + 4
        color: AppTheme.menu
        border.width: AppTheme.cardBorderWidth
        border.color: AppTheme.cardBorder
    }

    contentItem: Loader {
        // The number lives only while the pop-up is open.
        active: popup.opened
        focus: true
        sourceComponent: FocusScope {
            id: content
            readonly property PhoneController controller: popup.app.callScreens.phone(content, popup.messageBar)
            implicitHeight: column.implicitHeight
            implicitWidth: column.implicitWidth
            focus: true
            Component.onCompleted: controller.fillsLastCalled = false
            Connections {
                target: content.controller
                function onCallSucceeded() { popup.close() }
            }

            ColumnLayout {
                id: column
                anchors.fill: parent
                spacing: AppTheme.spacingSm

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Quick Dial")
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.dialogTitleSize
                        font.weight: AppTheme.dialogTitleWeight
                    }
                    ToolButton {
                        id: closeButton
                        objectName: "quickDialClose"
                        ToolTip.text: qsTr("Close")
                        ToolTip.visible: hovered || visualFocus
                        Accessible.name: ToolTip.text
                        Accessible.onPressAction: clicked()
                        onClicked: popup.close()
                        contentItem: Item {
                            implicitWidth: 20; implicitHeight: 20
                            VectorIcon { anchors.fill: parent; name: "close"; color: AppTheme.textSecondary }
                        }
                        background: Rectangle {
                            radius: AppTheme.textButtonRadius
                            color: closeButton.hovered ? AppTheme.chip : "transparent"
                            border.width: closeButton.visualFocus ? 2 : 0
                            border.color: AppTheme.primary
                        }
                    }
                }
                DialSurface {
                    Layout.fillWidth: true
                    focus: true
                    controller: content.controller
                    padSize: "small"
                    numberSize: 24
                    wideCallButton: true
                }
            }
        }
    }
}
