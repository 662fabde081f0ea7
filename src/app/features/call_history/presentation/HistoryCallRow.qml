import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.Shared

// One row of the full history list: the direction mark, the name, the
// direction and duration, the time label above the green call button. A
// click elsewhere opens the call's details.
ItemDelegate {
    id: row

    required property int index
    required property string title
    required property string phoneNumber
    required property string directionKind
    required property bool isMissed
    required property string summary
    required property string timeLabel

    signal callRequested(string number)
    signal detailsRequested(int row)

    objectName: "historyCallRow_" + index
    implicitHeight: AppTheme.historyRowHeight
    leftPadding: AppTheme.spacingLg
    rightPadding: AppTheme.spacingLg
    // The list is one stop in the Tab order: the arrows move between rows,
    // Return acts on the current one (see PullToRefreshList).
    focusPolicy: Qt.NoFocus
    readonly property bool keyboardCurrent: ListView.isCurrentItem && ListView.view && ListView.view.activeFocus
    Accessible.name: title
    Accessible.description: summary
    onClicked: row.detailsRequested(row.index)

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
            size: AppTheme.historyMarkSize
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.isMissed ? AppTheme.error : AppTheme.textPrimary
                font.pixelSize: AppTheme.listTileTitleSize
                font.weight: AppTheme.listTileTitleWeight
            }
            Label {
                Layout.fillWidth: true
                text: row.summary
                elide: Text.ElideRight
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
        }
        ColumnLayout {
            spacing: AppTheme.spacingXs
            Label {
                Layout.alignment: Qt.AlignRight
                text: row.timeLabel
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
            RoundIconButton {
                objectName: "historyCallButton"
                focusPolicy: Qt.NoFocus
                Layout.alignment: Qt.AlignRight
                iconName: "call"
                tip: qsTr("Call")
                filled: true
                tone: AppTheme.call
                diameter: AppTheme.historyCallButtonSize * 0.8
                onClicked: row.callRequested(row.phoneNumber)
            }
        }
    }
}
