import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A large icon, a title and a centred explanatory line in the middle of a pane.
Item {
    id: empty

    property string icon
    property string title
    property string text

    Accessible.role: Accessible.StaticText
    Accessible.name: title

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, 360)
        spacing: AppTheme.spacingMd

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
                name: empty.icon
                color: AppTheme.textSecondary
            }
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: empty.title
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.dialogTitleSize
            font.weight: AppTheme.dialogTitleWeight
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: empty.text
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.listTileSubtitleSize
            wrapMode: Text.WordWrap
        }
    }
}
