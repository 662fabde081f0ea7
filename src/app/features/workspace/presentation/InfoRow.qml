import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// One row of a detail card: label, value and, when it can be copied, a copy button.
RowLayout {
    id: infoRow

    property string label
    property string value
    property bool copyable: false
    signal copyRequested(string value)

    Layout.fillWidth: true
    spacing: AppTheme.spacingMd

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: infoRow.label
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.listTileSubtitleSize
        }
        Label {
            Layout.fillWidth: true
            text: infoRow.value
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.listTileTitleSize
            font.weight: AppTheme.listTileTitleWeight
            elide: Text.ElideRight
            Accessible.name: infoRow.label + ": " + infoRow.value
        }
    }
    ToolButton {
        id: copy
        visible: infoRow.copyable
        ToolTip.text: qsTr("Copy %1").arg(infoRow.label)
        ToolTip.visible: hovered || visualFocus
        Accessible.name: ToolTip.text
        Accessible.onPressAction: clicked()
        onClicked: infoRow.copyRequested(infoRow.value)
        contentItem: Item {
            implicitWidth: AppTheme.topBarIconSize
            implicitHeight: AppTheme.topBarIconSize
            VectorIcon { anchors.fill: parent; name: "content_copy"; color: AppTheme.textSecondary }
        }
        background: Rectangle {
            radius: AppTheme.textButtonRadius
            color: copy.hovered ? AppTheme.chip : "transparent"
            border.width: copy.visualFocus ? 2 : 0
            border.color: AppTheme.primary
        }
    }
}
