import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace

// The global search's results under the field, grouped as Contacts, Calls and
// Messages. The field keeps the keyboard: arrows move the selection, Enter
// opens it.
Popup {
    id: popup

    required property GlobalSearch search
    signal openRequested(string location)

    objectName: "searchResults"
    padding: AppTheme.spacingSm
    focus: false
    closePolicy: Popup.CloseOnPressOutsideParent
    height: Math.min(implicitHeight, 460)

    function moveSelection(step) {
        if (!opened && search.active)
            open()
        if (list.count === 0)
            return
        list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
    }
    function openSelected() {
        const location = search.results.locationAt(list.currentIndex >= 0 ? list.currentIndex : 0)
        if (location.length > 0)
            openRequested(location)
    }

    background: Rectangle {
        radius: AppTheme.menuRadius
        color: AppTheme.menu
        border.width: AppTheme.cardBorderWidth
        border.color: AppTheme.cardBorder
    }

    contentItem: Item {
        implicitHeight: popup.search.results.count > 0 ? Math.min(list.contentHeight, 440) : stateText.implicitHeight + 2 * AppTheme.spacingLg

        Label {
            id: stateText
            objectName: "searchNoResults"
            anchors.centerIn: parent
            visible: popup.search.results.count === 0
            text: popup.search.searching ? qsTr("Searching...") : qsTr("No results for \"%1\"").arg(popup.search.query.trim())
            color: AppTheme.textSecondary
        }

        ListView {
            id: list
            objectName: "searchResultsList"
            anchors.fill: parent
            clip: true
            model: popup.search.results
            currentIndex: 0
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Search results")
            onCountChanged: currentIndex = count > 0 ? 0 : -1

            section.property: "group"
            section.delegate: Label {
                required property string section
                width: ListView.view.width
                topPadding: AppTheme.spacingSm
                bottomPadding: AppTheme.spacingXs
                leftPadding: AppTheme.spacingMd
                text: section === "contacts" ? qsTr("Contacts") : section === "calls" ? qsTr("Calls") : qsTr("Messages")
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.chipLabelSize
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
            }

            delegate: ItemDelegate {
                id: result
                required property int index
                required property string title
                required property string subtitle
                required property string trailing
                required property string initials
                required property string iconName
                required property string group
                required property string location

                objectName: "result_" + group + "_" + index
                width: ListView.view.width
                height: 52
                focusPolicy: Qt.NoFocus
                highlighted: ListView.isCurrentItem
                Accessible.name: title
                Accessible.onPressAction: clicked()
                onClicked: popup.openRequested(location)
                background: Rectangle {
                    radius: AppTheme.listTileRadius
                    color: result.highlighted ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14) : result.hovered ? AppTheme.chip : "transparent"
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        Layout.preferredWidth: 34
                        Layout.preferredHeight: 34
                        radius: 17
                        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                        Label {
                            anchors.centerIn: parent
                            visible: result.iconName.length === 0
                            text: result.initials
                            color: AppTheme.primary
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        VectorIcon {
                            anchors.centerIn: parent
                            visible: result.iconName.length > 0
                            width: 18; height: 18
                            name: result.iconName
                            color: AppTheme.primary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: result.title
                            elide: Text.ElideRight
                            color: AppTheme.textPrimary
                            font.pixelSize: AppTheme.listTileTitleSize - 1
                            font.weight: AppTheme.listTileTitleWeight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: result.subtitle
                            elide: Text.ElideRight
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.listTileSubtitleSize - 1
                        }
                    }
                    Label {
                        visible: result.trailing.length > 0
                        text: result.trailing
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.chipLabelSize
                    }
                }
            }
        }
    }
}
