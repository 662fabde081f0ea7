import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A list pane's header: title, optional subtitle and action, optional search field.
ColumnLayout {
    id: header

    property string title
    property string subtitle
    property string actionIcon
    property string actionText
    property string searchHint
    property alias searchText: searchField.text
    property alias searchField: searchField
    signal actionTriggered()

    spacing: AppTheme.spacingMd

    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingSm
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: header.title
                elide: Text.ElideRight
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.topBarTitleSize + 2
                font.weight: AppTheme.titleWeight
                font.letterSpacing: AppTheme.topBarTitleLetterSpacing
                Accessible.role: Accessible.Heading
            }
            Label {
                Layout.fillWidth: true
                visible: header.subtitle.length > 0
                text: header.subtitle
                elide: Text.ElideRight
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
        }
        ToolButton {
            id: action
            visible: header.actionText.length > 0
            Layout.preferredWidth: AppTheme.topBarButtonSize
            Layout.preferredHeight: AppTheme.topBarButtonSize
            ToolTip.text: header.actionText
            ToolTip.visible: hovered || visualFocus
            Accessible.name: header.actionText
            Accessible.onPressAction: clicked()
            onClicked: header.actionTriggered()
            background: Rectangle {
                radius: AppTheme.buttonRadius
                color: action.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
                border.width: action.visualFocus ? 2 : 0
                border.color: AppTheme.onPrimary
            }
            contentItem: Item {
                VectorIcon { anchors.centerIn: parent; width: AppTheme.topBarIconSize; height: width; name: header.actionIcon; color: AppTheme.onPrimary }
            }
        }
    }

    TextField {
        id: searchField
        visible: header.searchHint.length > 0
        Layout.fillWidth: true
        placeholderText: header.searchHint
        placeholderTextColor: AppTheme.fieldHint
        color: AppTheme.textPrimary
        leftPadding: AppTheme.spacingXl + AppTheme.spacingLg
        font.pixelSize: AppTheme.fieldHintSize
        Accessible.name: header.searchHint
        background: Rectangle {
            implicitHeight: 42
            radius: AppTheme.fieldRadius
            color: AppTheme.fieldFill
            border.width: searchField.activeFocus ? AppTheme.fieldFocusBorderWidth : 0
            border.color: AppTheme.primary
            VectorIcon {
                anchors.verticalCenter: parent.verticalCenter
                x: AppTheme.spacingMd
                width: 18; height: 18
                name: "search"
                color: AppTheme.fieldIcon
            }
        }
    }
}
