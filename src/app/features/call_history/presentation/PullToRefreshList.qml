import QtQuick
import QtQuick.Controls
import Corvane.CallHistory
import Corvane.Shared

// A call list that starts over from page 1 when pulled down past its top
// (or on F5), with a refresh mark that follows the pull. From the keyboard
// it is one Tab stop: the arrows choose a row, Return or Space acts as a
// click on it and the menu key as a long press.
ListView {
    id: list

    required property CallHistoryController controller
    readonly property real pullDistance: 64
    readonly property real pulled: Math.max(0, -verticalOvershoot)

    clip: true
    // Rows scrolled out are reused for the rows scrolling in.
    reuseItems: true
    boundsBehavior: Flickable.DragOverBounds
    activeFocusOnTab: true
    keyNavigationEnabled: true
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Recent calls")
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_F5) {
            list.controller.refresh()
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                   && list.currentItem) {
            list.currentItem.clicked()
            event.accepted = true
        } else if (event.key === Qt.Key_Menu && list.currentItem) {
            list.currentItem.pressAndHold()
            event.accepted = true
        }
    }
    onDragEnded: if (pulled >= pullDistance) controller.refresh()

    Rectangle {
        parent: list
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.controller.loading ? AppTheme.spacingSm : Math.min(list.pulled, list.pullDistance) - height - AppTheme.spacingXs
        width: 32
        height: 32
        radius: 16
        visible: list.pulled > 0 || (list.controller.loading && list.count > 0)
        color: AppTheme.dialog
        border.width: 1
        border.color: AppTheme.cardBorder
        VectorIcon {
            anchors.centerIn: parent
            width: 18
            height: 18
            name: "refresh"
            color: AppTheme.brandBlue
            rotation: list.controller.loading ? 0 : list.pulled / list.pullDistance * 270
            RotationAnimation on rotation {
                running: list.controller.loading
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
            }
        }
    }
}
