import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace

// The selected call: who, and a card with its number, time and duration.
Item {
    id: pane

    required property WorkspaceController workspace
    readonly property var call: workspace.callDetail

    EmptyState {
        anchors.fill: parent
        visible: !pane.call.found
        icon: "history"
        title: qsTr("Call not found")
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: AppTheme.spacingXxl
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, AppTheme.dialerCardMaxWidth)
        visible: pane.call.found
        spacing: AppTheme.spacingLg

        Label {
            objectName: "callDetailName"
            Layout.alignment: Qt.AlignHCenter
            text: pane.call.name || ""
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.topBarTitleSize + 4
            font.weight: AppTheme.titleWeight
        }
        InfoCard {
            Layout.fillWidth: true
            InfoRow { label: qsTr("Number"); value: pane.call.number || "" }
            InfoRow { label: qsTr("Time"); value: pane.call.time || "" }
            InfoRow { label: qsTr("Duration"); value: pane.call.duration || "" }
        }
    }
}
