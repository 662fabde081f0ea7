import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.VoicemailScreens

// One voicemail's player: the play button, the position slider with the
// elapsed and total time, the speed menu and, when there is one, the
// transcription. With an error: what went wrong and "Retry".
FocusScope {
    id: player

    property VoicemailPlayerController controller
    /// The list shows the transcription under the player; a detail pane
    /// with its own transcription card turns it off.
    property bool showTranscription: true

    objectName: "voicemailAudioPlayer"
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * AppTheme.spacingMd
    visible: controller !== null

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: AppTheme.spacingMd
        spacing: AppTheme.spacingSm

        // The error view.
        RowLayout {
            objectName: "playerError"
            Layout.fillWidth: true
            visible: player.controller && player.controller.errorText.length > 0
            spacing: AppTheme.spacingMd
            VectorIcon {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Layout.alignment: Qt.AlignTop
                name: "error"
                color: AppTheme.error
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "playerErrorText"
                    Layout.fillWidth: true
                    text: player.controller ? player.controller.errorText : ""
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Label {
                    objectName: "playerErrorDetail"
                    Layout.fillWidth: true
                    text: player.controller ? player.controller.errorDetail : ""
                    visible: text.length > 0
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileSubtitleSize
                    wrapMode: Text.WordWrap
                }
            }
            Button {
                objectName: "playerRetryButton"
                text: qsTr("Retry")
                focusPolicy: Qt.StrongFocus
                Accessible.name: qsTr("Retry loading the voicemail")
                Accessible.onPressAction: clicked()
                onClicked: player.controller.start()
            }
        }

        // The controls.
        RowLayout {
            Layout.fillWidth: true
            visible: player.controller && player.controller.errorText.length === 0
            spacing: AppTheme.spacingMd

            Item {
                Layout.preferredWidth: AppTheme.historyCallButtonSize + 8
                Layout.preferredHeight: AppTheme.historyCallButtonSize + 8
                BusyIndicator {
                    objectName: "playerSpinner"
                    anchors.fill: parent
                    running: visible
                    visible: player.controller && player.controller.loading
                }
                AbstractButton {
                    id: playButton
                    objectName: "playerPlayButton"
                    anchors.fill: parent
                    visible: player.controller && !player.controller.loading
                    focus: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: player.controller && player.controller.playing ? qsTr("Pause") : qsTr("Play")
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Keys.onSpacePressed: clicked()
                    onClicked: player.controller.togglePlay()
                    background: Rectangle {
                        radius: width / 2
                        color: playButton.down ? Qt.darker(AppTheme.brandBlue, 1.15) : AppTheme.brandBlue
                        border.width: playButton.visualFocus ? 2 : 0
                        border.color: AppTheme.textPrimary
                    }
                    contentItem: Item {
                        VectorIcon {
                            anchors.centerIn: parent
                            width: parent.width * 0.5
                            height: width
                            name: player.controller && player.controller.playing ? "pause" : "play"
                            color: AppTheme.onPrimary
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Slider {
                    id: slider
                    objectName: "playerSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    enabled: player.controller && !player.controller.loading && player.controller.duration > 0
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: qsTr("Position")
                    onMoved: player.controller.seekTo(value)
                    Binding on value {
                        when: !slider.pressed
                        value: player.controller ? player.controller.sliderValue : 0
                        restoreMode: Binding.RestoreNone
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: slider.leftPadding
                    Layout.rightMargin: slider.rightPadding
                    Label {
                        objectName: "playerElapsed"
                        text: player.controller ? player.controller.elapsedText : ""
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.listTileSubtitleSize
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "playerTotal"
                        text: player.controller ? player.controller.totalText : ""
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.listTileSubtitleSize
                    }
                }
            }

            ToolButton {
                id: speedButton
                objectName: "playerSpeedButton"
                text: player.controller ? player.controller.speedText : ""
                focusPolicy: Qt.StrongFocus
                font.pixelSize: AppTheme.listTileSubtitleSize
                font.weight: Font.DemiBold
                Accessible.name: qsTr("Playback speed %1").arg(text)
                Accessible.onPressAction: clicked()
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Playback speed")
                onClicked: speedMenu.open()
                background: Rectangle {
                    implicitWidth: 52
                    implicitHeight: 32
                    radius: AppTheme.chipRadius
                    color: speedButton.down ? AppTheme.chipSelected : (speedButton.hovered ? AppTheme.chip : "transparent")
                    border.width: speedButton.visualFocus ? 2 : 1
                    border.color: speedButton.visualFocus ? AppTheme.brandBlue : AppTheme.cardBorder
                }
                contentItem: Label {
                    text: speedButton.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: AppTheme.textPrimary
                    font: speedButton.font
                }
                Menu {
                    id: speedMenu
                    objectName: "playerSpeedMenu"
                    y: speedButton.height
                    background: Rectangle {
                        implicitWidth: 120
                        radius: AppTheme.menuRadius
                        color: AppTheme.menu
                        border.width: 1
                        border.color: AppTheme.cardBorder
                    }
                    Repeater {
                        model: player.controller ? player.controller.speeds : []
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "speed_" + modelData.label
                            text: modelData.label
                            checkable: true
                            checked: player.controller && Math.abs(player.controller.speed - modelData.value) < 0.001
                            onTriggered: player.controller.setSpeed(modelData.value)
                            contentItem: Label {
                                leftPadding: parent.indicator ? parent.indicator.width : 0
                                text: parent.text
                                color: AppTheme.textPrimary
                                font.pixelSize: AppTheme.bodySize
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }
        }

        // The transcription.
        Rectangle {
            objectName: "playerTranscription"
            Layout.fillWidth: true
            visible: player.showTranscription && player.controller && player.controller.transcription.length > 0
            implicitHeight: transcriptionColumn.implicitHeight + 2 * AppTheme.spacingMd
            radius: AppTheme.cardRadius
            color: AppTheme.chip
            ColumnLayout {
                id: transcriptionColumn
                anchors.fill: parent
                anchors.margins: AppTheme.spacingMd
                spacing: AppTheme.spacingXs
                RowLayout {
                    spacing: AppTheme.spacingXs
                    VectorIcon {
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        name: "notes"
                        color: AppTheme.textSecondary
                    }
                    Label {
                        text: qsTr("Transcription")
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.listTileSubtitleSize
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: player.controller ? player.controller.transcription : ""
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
