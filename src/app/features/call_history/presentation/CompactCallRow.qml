import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.Shared

// One row of the recent-calls column: the tinted direction mark, the name
// (with the "Contact" badge), a small arrow with the time and duration, and
// the call button. A click calls; a long press (or the menu key) opens the
// row's options.
ItemDelegate {
    id: row

    required property int index
    required property string title
    required property bool isContact
    required property string phoneNumber
    required property string directionKind
    required property bool isMissed
    required property string compactTime
    required property string duration

    signal callRequested(string number)
    signal optionsRequested(int row)

    objectName: "compactCallRow_" + index
    implicitHeight: AppTheme.historyCompactRowHeight
    leftPadding: AppTheme.spacingMd
    rightPadding: AppTheme.spacingSm
    // The list is one stop in the Tab order: the arrows move between rows,
    // Return acts on the current one (see PullToRefreshList).
    focusPolicy: Qt.NoFocus
    readonly property bool keyboardCurrent: ListView.isCurrentItem && ListView.view && ListView.view.activeFocus
    Accessible.name: title
    Accessible.description: compactTime
    onClicked: row.callRequested(row.phoneNumber)
    onPressAndHold: row.optionsRequested(row.index)

    background: Rectangle {
        radius: AppTheme.listTileRadius
        color: row.down ? AppTheme.chipSelected : (row.hovered ? AppTheme.chip : "transparent")
        border.width: row.keyboardCurrent ? 2 : 0
        border.color: AppTheme.brandBlue
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacingMd

        DirectionMark {
            kind: row.directionKind
            size: AppTheme.historyCompactMarkSize
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The name, then the badge right after it; the name gives way.
            Item {
                id: titleLine
                Layout.fillWidth: true
                implicitHeight: titleLabel.implicitHeight
                Label {
                    id: titleLabel
                    objectName: "compactCallTitle"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, titleLine.width - (badge.visible ? badge.width + AppTheme.spacingXs : 0))
                    text: row.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.isMissed ? AppTheme.error : AppTheme.textPrimary
                    font.pixelSize: AppTheme.listTileTitleSize
                    font.weight: AppTheme.listTileTitleWeight
                }
                Rectangle {
                    id: badge
                    objectName: "contactBadge"
                    anchors.left: titleLabel.right
                    anchors.leftMargin: AppTheme.spacingXs
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.isContact
                    width: badgeText.implicitWidth + 2 * AppTheme.spacingSm
                    height: badgeText.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.14)
                    Label {
                        id: badgeText
                        anchors.centerIn: parent
                        text: qsTr("Contact")
                        color: AppTheme.brandBlue
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXs
                VectorIcon {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: row.directionKind === "missed" ? "call_missed" : (row.directionKind === "inbound" ? "south_west" : "north_east")
                    color: row.directionKind === "missed" ? AppTheme.error : (row.directionKind === "inbound" ? AppTheme.call : AppTheme.brandBlue)
                }
                Label {
                    Layout.fillWidth: true
                    text: row.duration.length > 0 ? qsTr("%1 · %2").arg(row.compactTime).arg(row.duration) : row.compactTime
                    elide: Text.ElideRight
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileSubtitleSize
                }
            }
        }
        RoundIconButton {
            objectName: "compactCallButton"
            focusPolicy: Qt.NoFocus
            iconName: "call"
            tip: qsTr("Call")
            diameter: AppTheme.historyCallButtonSize
            tone: AppTheme.call
            onClicked: row.callRequested(row.phoneNumber)
        }
    }
}
