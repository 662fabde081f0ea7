import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.AudioSettings
import Corvane.Shared

// Audio settings: choose the microphone and the speakers and test both.
Item {
    id: screen

    required property AppTheme theme
    required property AudioSettingsController controller
    // The frosted panels' backdrop (may be null: the cards then draw flat).
    property Item backdrop: null

    // A section title with its icon.
    component SectionTitle: RowLayout {
        id: sectionTitle
        property string iconName
        property string text
        spacing: screen.theme.spacingSm
        VectorIcon {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            name: sectionTitle.iconName
            color: screen.theme.primary
        }
        Label {
            text: sectionTitle.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: screen.theme.textPrimary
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
            radius: screen.theme.fieldRadius
            color: screen.theme.fieldFill
            border.width: selector.visualFocus || selector.popup.visible ? screen.theme.fieldFocusBorderWidth : 1
            border.color: selector.visualFocus || selector.popup.visible ? screen.theme.primary
                                                                         : screen.theme.outlineVariant
        }
        // A filled field: the caption sits inside, small above the chosen
        // entry, or alone in its place while nothing is chosen.
        contentItem: Item {
            implicitHeight: 56
            Label {
                id: captionLabel
                x: screen.theme.spacingLg
                y: selector.chosen ? 8 : (parent.height - height) / 2
                text: selector.caption
                font.pixelSize: selector.chosen ? 12 : 15
                color: selector.visualFocus ? screen.theme.primary : screen.theme.fieldHint
            }
            Label {
                id: contentLabel
                visible: selector.chosen
                x: screen.theme.spacingLg
                y: captionLabel.y + captionLabel.height + 2
                width: parent.width - x - selector.indicator.width - screen.theme.spacingLg
                text: selector.displayText
                font: selector.font
                color: screen.theme.textPrimary
                elide: Text.ElideRight
            }
        }
        indicator: Label {
            x: selector.width - width - screen.theme.spacingLg
            y: (selector.height - height) / 2
            text: "\u25BE"
            font.pixelSize: 16
            color: screen.theme.fieldIcon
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
                color: entry.enabled ? (selector.currentIndex === entry.index ? screen.theme.primary
                                                                              : screen.theme.textPrimary)
                                     : screen.theme.textSecondary
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: entry.highlighted ? screen.theme.chip : "transparent"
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
                radius: screen.theme.menuRadius
                color: screen.theme.menu
                border.width: 1
                border.color: screen.theme.outlineVariant
            }
        }
    }

    // The filled action of a test card, with an optional leading icon.
    component CardButton: Button {
        id: cardButton
        property string iconName
        implicitHeight: 40
        leftPadding: screen.theme.spacingLg
        rightPadding: screen.theme.spacingLg
        Accessible.name: text
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: screen.theme.buttonRadius
            color: cardButton.down ? Qt.darker(screen.theme.primary, 1.15)
                                   : (cardButton.hovered ? Qt.lighter(screen.theme.primary, 1.08) : screen.theme.primary)
            border.width: cardButton.visualFocus ? 2 : 0
            border.color: screen.theme.onPrimary
        }
        contentItem: RowLayout {
            spacing: screen.theme.spacingSm
            VectorIcon {
                visible: cardButton.iconName.length > 0
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                name: cardButton.iconName
                color: screen.theme.onPrimary
            }
            Label {
                text: cardButton.text
                color: screen.theme.onPrimary
                font.pixelSize: screen.theme.buttonTextSize
                font.weight: screen.theme.buttonTextWeight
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
        implicitHeight: cardColumn.implicitHeight + 2 * screen.theme.spacingLg
        radius: screen.theme.cardRadius
        color: screen.theme.card
        border.width: screen.theme.cardBorderWidth
        border.color: Qt.rgba(screen.theme.cardBorder.r, screen.theme.cardBorder.g, screen.theme.cardBorder.b, 0.5)

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: screen.theme.spacingLg
            spacing: screen.theme.spacingMd
            RowLayout {
                Layout.fillWidth: true
                spacing: screen.theme.spacingMd
                Label {
                    id: cardText
                    Layout.fillWidth: true
                    color: screen.theme.textSecondary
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
        spacing: screen.theme.spacingLg

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Audio Settings"
                font.pixelSize: 26
                font.weight: Font.Bold
                color: screen.theme.textPrimary
            }
            ToolButton {
                id: refresh
                objectName: "refreshButton"
                implicitWidth: 40
                implicitHeight: 40
                ToolTip.text: "Refresh devices"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: screen.controller.refresh()
                background: Rectangle {
                    radius: 20
                    color: refresh.hovered || refresh.visualFocus ? screen.theme.chip : "transparent"
                    border.width: refresh.visualFocus ? 2 : 0
                    border.color: screen.theme.primary
                }
                contentItem: VectorIcon {
                    implicitWidth: 22
                    implicitHeight: 22
                    name: "refresh"
                    color: screen.theme.topBarIcon
                }
            }
        }

        BusyIndicator {
            objectName: "loadingIndicator"
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.topMargin: screen.theme.spacingXxl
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
                spacing: screen.theme.spacingMd

                SectionTitle { iconName: "mic"; text: "Microphone" }
                DeviceSelector {
                    id: inputSelector
                    objectName: "inputSelector"
                    Layout.fillWidth: true
                    caption: "Select Microphone"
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
                        spacing: screen.theme.spacingSm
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
                            color: screen.theme.surfaceContainerHighest
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: "Microphone level"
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

                Item { implicitHeight: screen.theme.spacingMd }

                SectionTitle { iconName: "volume_up"; text: "Speakers" }
                DeviceSelector {
                    id: outputSelector
                    objectName: "outputSelector"
                    Layout.fillWidth: true
                    caption: "Select Speakers"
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
