import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace
import Corvane.VoicemailScreens

// The selected voicemail: who left it, the player, and its transcription.
Item {
    id: pane

    required property WorkspaceController workspace
    /// The application object: builds the player.
    property QtObject app: null
    readonly property var voicemail: workspace.voicemailDetail

    EmptyState {
        anchors.fill: parent
        visible: !pane.voicemail.found
        icon: "voicemail"
        title: qsTr("Not found")
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: AppTheme.spacingXxl
        width: Math.min(parent.width - 2 * AppTheme.spacingXl, AppTheme.dialerCardMaxWidth)
        visible: pane.voicemail.found
        spacing: AppTheme.spacingLg

        Label {
            objectName: "voicemailDetailTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: pane.voicemail.title || ""
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.topBarTitleSize + 2
            font.weight: AppTheme.titleWeight
        }
        // The player, built once for the pane's voicemail (the pane is
        // rebuilt for another one); the card below shows the transcription.
        Loader {
            id: voicemailPlayerSlot
            Layout.fillWidth: true
            active: pane.voicemail.found && pane.app !== null
            sourceComponent: VoicemailAudioPlayer {
                showTranscription: false
            }
            onLoaded: item.controller = pane.app.voicemail.detailPlayer(item, pane.workspace.voicemailId)
        }
        InfoCard {
            Layout.fillWidth: true
            visible: (pane.voicemail.transcription || "").length > 0
            title: qsTr("Transcription")
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: pane.voicemail.transcription || ""
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.bodySize
            }
        }
    }
}
