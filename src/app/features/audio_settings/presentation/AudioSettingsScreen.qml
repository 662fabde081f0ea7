import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AudioSettings
import Corvane.Shared

// Audio settings: choose the microphone and the speakers and test both.
Item {
    id: screen

    required property AudioSettingsController controller
    // The frosted panels' backdrop (may be null: the cards then draw flat).
    property Item backdrop: null

    // A section title with its icon.
    component SectionTitle: RowLayout {
        id: sectionTitle
        property string iconName
        property string text
        spacing: AppTheme.spacingSm
        VectorIcon {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            name: sectionTitle.iconName
            color: AppTheme.primary
        }
        Label {
            text: sectionTitle.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppTheme.textPrimary
        }
    }

    // A device drop-down; entries come from the controller as {text, value, enabled}.
    component DeviceSelector: ComboBox {
        id: selector
        property string caption
        property bool chosen: currentIndex >= 0
        textRole: "text"
        valueRole: "value"
        displayText: chosen ? currentText : ""
        implicitHeight: 56
        font.pixelSize: 15
        Accessible.name: caption
        Accessible.description: chosen ? currentText : ""
        Accessible.onPressAction: popup.open()
        ToolTip.text: chosen ? currentText : ""
        ToolTip.visible: hovered && chosen && contentLabel.truncated
        ToolTip.delay: 600

        background: Rectangle {
            radius: AppTheme.fieldRadius
            color: AppTheme.fieldFill
            border.width: selector.visualFocus || selector.popup.visible ? AppTheme.fieldFocusBorderWidth : 1
            border.color: selector.visualFocus || selector.popup.visible ? AppTheme.primary
                                                                         : AppTheme.outlineVariant
        }
        // A filled field: the caption sits inside, small above the chosen
        // entry, or alone in its place while nothing is chosen.
        contentItem: Item {
            implicitHeight: 56
            Label {
                id: captionLabel
                x: AppTheme.spacingLg
                y: selector.chosen ? 8 : (parent.height - height) / 2
                text: selector.caption
                font.pixelSize: selector.chosen ? 12 : 15
                color: selector.visualFocus ? AppTheme.primary : AppTheme.fieldHint
            }
            Label {
                id: contentLabel
                visible: selector.chosen
                x: AppTheme.spacingLg
                y: captionLabel.y + captionLabel.height + 2
                width: parent.width - x - selector.indicator.width - AppTheme.spacingLg
                text: selector.displayText
                font: selector.font
                color: AppTheme.textPrimary
                elide: Text.ElideRight
            }
        }
        indicator: VectorIcon {
            x: selector.width - width - AppTheme.spacingLg
            y: (selector.height - height) / 2
            width: 20
            height: 20
            name: "expand_more"
            color: AppTheme.fieldIcon
        }
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: selector.width
            enabled: modelData.enabled
            highlighted: selector.highlightedIndex === index
            Accessible.name: modelData.text
            contentItem: Label {
                text: entry.modelData.text
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: selector.currentIndex === entry.index ? Font.DemiBold : Font.Normal
                color: entry.enabled ? (selector.currentIndex === entry.index ? AppTheme.primary
                                                                              : AppTheme.textPrimary)
                                     : AppTheme.textSecondary
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: entry.highlighted ? AppTheme.chip : "transparent"
            }
        }
        popup: Popup {
            y: selector.height + 4
            width: selector.width
            implicitHeight: Math.min(contentItem.implicitHeight + 2 * padding, 320)
            padding: 6
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: selector.popup.visible ? selector.delegateModel : null
                currentIndex: selector.highlightedIndex
                ScrollIndicator.vertical: ScrollIndicator {}
            }
            background: Rectangle {
                radius: AppTheme.menuRadius
                color: AppTheme.menu
                border.width: 1
                border.color: AppTheme.outlineVariant
            }
        }
    }

    // The filled action of a test card, with an optional leading icon.
    component CardButton: Button {
        id: cardButton
        property string iconName
        implicitHeight: 40
        leftPadding: AppTheme.spacingLg
        rightPadding: AppTheme.spacingLg
        Accessible.name: text
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: AppTheme.buttonRadius
            color: cardButton.down ? Qt.darker(AppTheme.primary, 1.15)
                                   : (cardButton.hovered ? Qt.lighter(AppTheme.primary, 1.08) : AppTheme.primary)
            border.width: cardButton.visualFocus ? 2 : 0
            border.color: AppTheme.onPrimary
        }
        contentItem: RowLayout {
            spacing: AppTheme.spacingSm
            VectorIcon {
                visible: cardButton.iconName.length > 0
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                name: cardButton.iconName
                color: AppTheme.onPrimary
            }
            Label {
                text: cardButton.text
                color: AppTheme.onPrimary
                font.pixelSize: AppTheme.buttonTextSize
                font.weight: AppTheme.buttonTextWeight
            }
        }
    }

    // A test card: its text, the action, and what shows while the test runs.
    component TestCard: Rectangle {
        id: card
        property alias text: cardText.text
        property alias textName: cardText.objectName
        property alias buttonName: cardButton.objectName
        property alias buttonText: cardButton.text
        property alias buttonIcon: cardButton.iconName
        default property alias extra: below.data
        // Whether the part under the text shows (the level bar while testing).
        property bool showExtra: false
        signal buttonClicked()
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * AppTheme.spacingLg
        radius: AppTheme.cardRadius
        color: AppTheme.card
        border.width: AppTheme.cardBorderWidth
        border.color: Qt.rgba(AppTheme.cardBorder.r, AppTheme.cardBorder.g, AppTheme.cardBorder.b, 0.5)

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: AppTheme.spacingLg
            spacing: AppTheme.spacingMd
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingMd
                Label {
                    id: cardText
                    Layout.fillWidth: true
                    color: AppTheme.textSecondary
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }
                CardButton {
                    id: cardButton
                    onClicked: card.buttonClicked()
                }
            }
            ColumnLayout {
                id: below
                Layout.fillWidth: true
                visible: card.showExtra
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingLg

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Audio Settings")
                font.pixelSize: 26
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            ToolButton {
                id: refresh
                objectName: "refreshButton"
                implicitWidth: 40
                implicitHeight: 40
                ToolTip.text: qsTr("Refresh devices")
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: screen.controller.refresh()
                background: Rectangle {
                    radius: 20
                    color: refresh.hovered || refresh.visualFocus ? AppTheme.chip : "transparent"
                    border.width: refresh.visualFocus ? 2 : 0
                    border.color: AppTheme.primary
                }
                contentItem: VectorIcon {
                    implicitWidth: 22
                    implicitHeight: 22
                    name: "refresh"
                    color: AppTheme.topBarIcon
                }
            }
        }

        BusyIndicator {
            objectName: "loadingIndicator"
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.topMargin: AppTheme.spacingXxl
            visible: screen.controller.loadingOnly
            running: visible
        }
        Item {
            Layout.fillHeight: true
            visible: screen.controller.loadingOnly
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !screen.controller.loadingOnly
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: Math.min(scroller.availableWidth, 640)
                spacing: AppTheme.spacingMd

                SectionTitle { iconName: "mic"; text: qsTr("Microphone") }
                DeviceSelector {
                    id: inputSelector
                    objectName: "inputSelector"
                    Layout.fillWidth: true
                    caption: qsTr("Select Microphone")
                    model: screen.controller.inputEntries
                    currentIndex: screen.controller.inputIndex
                    onActivated: index => screen.controller.chooseInput(index)
                }
                TestCard {
                    text: screen.controller.micTestText
                    textName: "micTestText"
                    buttonName: "micTestButton"
                    buttonText: screen.controller.micButtonText
                    onButtonClicked: screen.controller.toggleMicTest()
                    showExtra: screen.controller.testingMic

                    RowLayout {
                        objectName: "levelBar"
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSm
                        VectorIcon {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            name: "graphic_eq"
                            color: screen.controller.micIconColor
                        }
                        Rectangle {
                            id: track
                            Layout.fillWidth: true
                            implicitHeight: 8
                            radius: 4
                            color: AppTheme.surfaceContainerHighest
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: qsTr("Microphone level")
                            Rectangle {
                                width: track.width * screen.controller.micLevel
                                height: parent.height
                                radius: parent.radius
                                color: screen.controller.levelBarColor
                                Behavior on width { NumberAnimation { duration: 90 } }
                            }
                        }
                    }
                }

                Item { implicitHeight: AppTheme.spacingMd }

                SectionTitle { iconName: "volume_up"; text: qsTr("Speakers") }
                DeviceSelector {
                    id: outputSelector
                    objectName: "outputSelector"
                    Layout.fillWidth: true
                    caption: qsTr("Select Speakers")
                    model: screen.controller.outputEntries
                    currentIndex: screen.controller.outputIndex
                    onActivated: index => screen.controller.chooseOutput(index)
                }
                TestCard {
                    text: screen.controller.speakerTestText
                    textName: "speakerTestText"
                    buttonName: "speakerTestButton"
                    buttonText: screen.controller.speakerButtonText
                    buttonIcon: screen.controller.speakerButtonIcon
                    onButtonClicked: screen.controller.toggleSpeakerTest()
                }
            }
        }
    }
}
