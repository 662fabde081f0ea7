import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// The whole window in the compact view: a dial pad with "Expand" back to the
// full layout.
FocusScope {
    id: view

    required property QtObject app
    required property MessageBarController messageBar
    readonly property PhoneController controller: app.callScreens.phone(view, messageBar)

    objectName: "compactDialView"
    focus: true
    Component.onCompleted: controller.fillsLastCalled = false

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingSm

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Quick Dial")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.topBarTitleSize
                font.weight: AppTheme.topBarTitleWeight
                font.letterSpacing: AppTheme.topBarTitleLetterSpacing
            }
            Button {
                id: expand
                objectName: "expandButton"
                text: qsTr("Expand")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: view.app.compactView.setCompact(false)
                contentItem: RowLayout {
                    spacing: AppTheme.spacingXs
                    VectorIcon { Layout.preferredWidth: 18; Layout.preferredHeight: 18; name: "expand"; color: AppTheme.primary }
                    Label { text: expand.text; color: AppTheme.primary; font.pixelSize: AppTheme.textButtonTextSize; font.weight: AppTheme.textButtonTextWeight }
                }
                background: Rectangle {
                    radius: AppTheme.textButtonRadius
                    color: expand.hovered ? AppTheme.chip : "transparent"
                    border.width: expand.visualFocus ? 2 : 0
                    border.color: AppTheme.primary
                }
            }
        }
        DialSurface {
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            controller: view.controller
            padSize: "compact"
            numberSize: 34
            wideCallButton: true
        }
    }
}
