import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// One tab of the contacts views: placeholder rows while it loads, the error
// with "Retry", its empty texts, or its rows. Pulled down past its top (or
// F5) the list refreshes. The "Extensions" tab leads with the online count.
Item {
    id: view

    required property ContactsController controller
    /// "all", "extensions", "favorites" or "recent".
    required property string tab
    /// The contact shown beside the list (the workspace), highlighted.
    property real selectedId: -1
    readonly property var tabState: controller.views[tab] || ({})
    readonly property bool team: tab === "extensions"
    readonly property var rows: tab === "all" ? controller.contacts
                                : tab === "favorites" ? controller.favorites
                                : tab === "recent" ? controller.recent : controller.team

    signal contactOpened(int row)
    signal memberOpened(int row)

    objectName: "contactsTab_" + tab

    RowSkeleton {
        objectName: "contactsSkeleton"
        anchors.fill: parent
        visible: view.tabState.view === "skeleton"
    }

    ColumnLayout {
        objectName: "contactsError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, 420)
        visible: view.tabState.view === "error"
        spacing: AppTheme.spacingMd
        VectorIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            name: "error"
            color: AppTheme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: view.tabState.error || ""
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
            wrapMode: Text.WordWrap
        }
        SheetButton {
            objectName: "contactsRetryButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingSm
            text: qsTr("Retry")
            iconName: "refresh"
            onClicked: view.controller.refresh(view.tab)
        }
    }

    ColumnLayout {
        objectName: "contactsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, 420)
        visible: view.tabState.view === "empty"
        spacing: AppTheme.spacingSm
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: AppTheme.spacingSm
            width: AppTheme.emptyStateIconSize + 2 * AppTheme.spacingXl
            height: width
            radius: width / 2
            color: AppTheme.chip
            VectorIcon {
                anchors.centerIn: parent
                width: AppTheme.emptyStateIconSize
                height: width
                name: view.tabState.emptyIcon || "person_outline"
                color: AppTheme.textSecondary
            }
        }
        Label {
            objectName: "contactsEmptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: view.tabState.emptyTitle || ""
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.titleSize
            font.weight: AppTheme.titleWeight
        }
        Label {
            objectName: "contactsEmptyLine"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: view.tabState.emptyLine || ""
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.bodySize
            wrapMode: Text.WordWrap
        }
    }

    ListView {
        id: list
        objectName: "contactsList_" + view.tab
        readonly property real pullDistance: 64
        readonly property real pulled: Math.max(0, -verticalOvershoot)

        anchors.fill: parent
        visible: view.tabState.view === "rows"
        clip: true
        reuseItems: true
        cacheBuffer: 400
        boundsBehavior: Flickable.DragOverBounds
        activeFocusOnTab: true
        keyNavigationEnabled: true
        model: view.rows
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: view.team ? qsTr("Extensions") : qsTr("Contacts")
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_F5) {
                view.controller.refresh(view.tab)
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (currentIndex >= 0) {
                    if (view.team) view.memberOpened(currentIndex)
                    else view.contactOpened(currentIndex)
                }
                event.accepted = true
            }
        }
        onDragEnded: if (pulled >= pullDistance) view.controller.refresh(view.tab)

        header: Label {
            visible: view.team
            width: list.width
            height: view.team ? implicitHeight + AppTheme.spacingSm : 0
            leftPadding: AppTheme.spacingLg
            objectName: "onlineHeader"
            text: view.controller.onlineHeader
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.listTileSubtitleSize
            font.weight: Font.DemiBold
        }

        footer: Item {
            width: list.width
            height: view.tab === "all" && view.controller.hasMore ? AppTheme.historyRowHeight : 0
            BusyIndicator {
                objectName: "loadMoreIndicator"
                anchors.centerIn: parent
                visible: parent.height > 0
                running: visible
                Accessible.name: qsTr("Loading more contacts")
            }
        }

        delegate: view.team ? memberDelegate : contactDelegate

        Rectangle {
            parent: list
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.min(list.pulled, list.pullDistance) - height - AppTheme.spacingXs
            width: 32
            height: 32
            radius: 16
            visible: list.pulled > 0
            color: AppTheme.dialog
            border.width: 1
            border.color: AppTheme.cardBorder
            VectorIcon {
                anchors.centerIn: parent
                width: 18
                height: 18
                name: "refresh"
                color: AppTheme.brandBlue
                rotation: list.pulled / list.pullDistance * 270
            }
        }
    }

    Component {
        id: contactDelegate
        ContactRow {
            required property real contactId
            objectName: "contactRow_" + contactId
            width: ListView.view ? ListView.view.width : 0
            selected: contactId === view.selectedId
            onCallRequested: (number) => view.controller.call(number)
            onMessageRequested: (number) => view.controller.message(number)
            onOpened: (row) => { list.currentIndex = row; view.contactOpened(row) }
            Component.onCompleted: if (view.tab === "all") view.controller.rowShown(index)
            ListView.onReused: if (view.tab === "all") view.controller.rowShown(index)
        }
    }
    Component {
        id: memberDelegate
        TeamMemberRow {
            required property real memberId
            objectName: "memberRow_" + memberId
            width: ListView.view ? ListView.view.width : 0
            onCallRequested: (number) => view.controller.call(number)
            onMessageRequested: (number) => view.controller.message(number)
            onOpened: (row) => { list.currentIndex = row; view.memberOpened(row) }
        }
    }
}
