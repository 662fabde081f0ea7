import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace

// A list pane: its header, then a spinner, an error, an empty state or the rows.
FocusScope {
    id: pane

    required property WorkspaceController workspace
    required property WorkspaceRowsModel rows
    property alias header: paneHeader
    property real selectedId: -1
    property bool loading: false
    property string errorText
    property string emptyTitle
    property string emptyText
    property string emptyIcon
    // Rows with a leading icon instead of an initials avatar (calls, voicemail).
    property bool iconRows: false
    // Further rows are on their way (a spinner closes the list).
    property bool hasMore: false
    signal headerAction()
    // A row was built (lists that load further pages as they scroll).
    signal rowShown(int index)
    // The selected row and the initials avatars: the brand colour, tinted.
    readonly property color selectionTint: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingMd

        PaneHeader {
            id: paneHeader
            Layout.fillWidth: true
            onActionTriggered: pane.headerAction()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: pane.loading
                running: visible
            }
            Label {
                anchors.centerIn: parent
                width: parent.width
                visible: !pane.loading && pane.errorText.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: pane.errorText
                color: AppTheme.error
            }
            EmptyState {
                anchors.fill: parent
                visible: !pane.loading && pane.errorText.length === 0 && pane.emptyTitle.length > 0 && pane.rows.count === 0
                icon: pane.emptyIcon
                title: pane.emptyTitle
                text: pane.emptyText
            }

            ListView {
                id: list
                objectName: "workspaceList"
                anchors.fill: parent
                visible: !pane.loading && pane.errorText.length === 0
                clip: true
                spacing: 2
                model: pane.rows
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                Accessible.role: Accessible.List
                Accessible.name: paneHeader.title
                Keys.onReturnPressed: pane.workspace.open(pane.rows.locationAt(currentIndex))
                Keys.onEnterPressed: pane.workspace.open(pane.rows.locationAt(currentIndex))
                ScrollBar.vertical: ScrollBar {}
                footer: Item {
                    width: list.width
                    height: pane.hasMore ? 56 : 0
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: pane.hasMore
                        running: visible
                        Accessible.name: qsTr("Loading more")
                    }
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property real rowId
                    required property string title
                    required property string subtitle
                    required property string trailing
                    required property string initials
                    required property string iconName
                    required property string location
                    required property int badge
                    required property bool unread
                    required property bool favorite
                    readonly property bool selected: rowId === pane.selectedId

                    objectName: "row_" + rowId
                    Component.onCompleted: pane.rowShown(index)
                    width: ListView.view.width
                    height: 64
                    focusPolicy: Qt.NoFocus
                    Accessible.name: title
                    Accessible.onPressAction: clicked()
                    onClicked: {
                        list.currentIndex = index
                        pane.workspace.open(location)
                    }

                    background: Rectangle {
                        radius: AppTheme.listTileRadius
                        color: row.selected ? pane.selectionTint
                               : row.hovered ? AppTheme.chip : "transparent"
                        border.width: list.activeFocus && row.ListView.isCurrentItem ? 2 : 0
                        border.color: AppTheme.primary
                    }
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd

                        Rectangle {
                            Layout.preferredWidth: AppTheme.listAvatarSize
                            Layout.preferredHeight: AppTheme.listAvatarSize
                            radius: width / 2
                            gradient: row.selected && !pane.iconRows ? brandGradient : null
                            color: pane.iconRows && !row.unread ? AppTheme.chip : pane.selectionTint
                            VectorIcon {
                                anchors.centerIn: parent
                                visible: !pane.iconRows && row.initials.length === 0
                                width: 20; height: 20
                                name: "person"
                                color: row.selected ? "white" : AppTheme.primary
                            }
                            Label {
                                anchors.centerIn: parent
                                visible: !pane.iconRows
                                text: row.initials
                                color: row.selected ? "white" : AppTheme.primary
                                font.pixelSize: AppTheme.listTileSubtitleSize + 1
                                font.weight: Font.DemiBold
                            }
                            VectorIcon {
                                anchors.centerIn: parent
                                visible: pane.iconRows
                                width: 20; height: 20
                                name: row.iconName
                                color: row.iconName === "call_missed" ? AppTheme.error
                                       : row.unread ? AppTheme.primary : AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.title
                                elide: Text.ElideRight
                                color: AppTheme.textPrimary
                                font.pixelSize: AppTheme.listTileTitleSize
                                font.weight: row.unread ? Font.Bold : AppTheme.listTileTitleWeight
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: row.subtitle
                                elide: Text.ElideRight
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.listTileSubtitleSize
                            }
                        }
                        VectorIcon {
                            visible: row.favorite
                            width: 18; height: 18
                            name: "star"
                            color: AppTheme.primary
                        }
                        Rectangle {
                            visible: row.badge > 0
                            Layout.preferredHeight: 22
                            Layout.preferredWidth: Math.max(22, badgeText.implicitWidth + AppTheme.spacingMd)
                            radius: height / 2
                            color: AppTheme.error
                            Label {
                                id: badgeText
                                anchors.centerIn: parent
                                text: row.badge
                                color: AppTheme.onError
                                font.pixelSize: 12
                                font.weight: Font.Bold
                            }
                        }
                        Label {
                            visible: row.badge === 0 && row.trailing.length > 0
                            text: row.trailing
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.chipLabelSize
                        }
                        Rectangle {
                            visible: pane.iconRows && row.unread && row.iconName !== "call_missed"
                            width: 8; height: 8; radius: 4
                            color: AppTheme.error
                        }
                    }
                }
            }
        }
    }

    Gradient {
        id: brandGradient
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: AppTheme.brandGradientStart }
        GradientStop { position: 1; color: AppTheme.brandGradientEnd }
    }
}
