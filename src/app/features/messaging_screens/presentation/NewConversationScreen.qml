import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.MessagingScreens

// Starting a conversation: a contact found by search, or a typed number.
FocusScope {
    id: screen

    required property QtObject app
    /// The messaging number the conversation will use (the route's extra value).
    property var phoneNumberId: 0
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    readonly property NewConversationController controller: app.messaging.newConversation(screen, phoneNumberId)

    objectName: "newConversationScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("New Conversation")

    Binding { target: screen.controller; property: "messageBar"; value: screen.messageBar }
    Component.onCompleted: Qt.callLater(screen.controller.start)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            ToolButton {
                objectName: "backButton"
                background: Rectangle { radius: width / 2; color: parent.hovered || parent.activeFocus ? AppTheme.chip : "transparent" }
                Accessible.name: qsTr("Back")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Back")
                contentItem: VectorIcon { implicitWidth: 22; implicitHeight: 22; name: "arrow_back"; color: AppTheme.textPrimary }
                onClicked: screen.controller.close()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("New Conversation")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.titleSize
                font.weight: AppTheme.titleWeight
                Accessible.role: Accessible.Heading
            }
        }

        TextField {
            id: searchField
            objectName: "contactSearch"
            Layout.fillWidth: true
            focus: true
            placeholderText: qsTr("Search contacts...")
            placeholderTextColor: AppTheme.fieldHint
            color: AppTheme.textPrimary
            leftPadding: 40
            rightPadding: 40
            text: screen.controller.searchText
            Accessible.name: qsTr("Search contacts")
            onTextEdited: screen.controller.searchText = text
            background: Rectangle { radius: AppTheme.fieldRadius; color: AppTheme.fieldFill }
            VectorIcon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                name: "search"
                color: AppTheme.fieldIcon
            }
            ToolButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: searchField.text.length > 0
                Accessible.name: qsTr("Clear search")
                background: Rectangle { radius: width / 2; color: parent.hovered ? AppTheme.chip : "transparent" }
                contentItem: VectorIcon { implicitWidth: 16; implicitHeight: 16; name: "close"; color: AppTheme.fieldIcon }
                onClicked: screen.controller.clearSearch()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            TextField {
                id: phoneField
                objectName: "phoneField"
                Layout.fillWidth: true
                placeholderText: qsTr("Or enter phone number...")
                placeholderTextColor: AppTheme.fieldHint
                color: AppTheme.textPrimary
                leftPadding: 40
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: screen.controller.phoneText
                Accessible.name: qsTr("Phone number")
                onTextEdited: screen.controller.phoneText = text
                onAccepted: screen.controller.startTyped()
                background: Rectangle { radius: AppTheme.fieldRadius; color: AppTheme.fieldFill }
                VectorIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    name: "call"
                    color: AppTheme.fieldIcon
                }
            }
            Button {
                objectName: "startButton"
                enabled: screen.controller.canStart
                highlighted: true
                Accessible.name: qsTr("Start")
                implicitWidth: 96
                contentItem: Item {
                    implicitHeight: 20
                    Label {
                        anchors.centerIn: parent
                        visible: !screen.controller.creating
                        text: qsTr("Start")
                        color: AppTheme.onPrimary
                        font.weight: Font.DemiBold
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        visible: screen.controller.creating
                        running: visible
                    }
                }
                onClicked: screen.controller.startTyped()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Contacts")
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
                font.weight: Font.DemiBold
            }
            Button {
                objectName: "favoritesChip"
                checkable: true
                checked: screen.controller.favoritesOnly
                flat: true
                Accessible.name: qsTr("Favorites")
                leftPadding: AppTheme.spacingMd
                rightPadding: AppTheme.spacingMd
                background: Rectangle {
                    radius: AppTheme.chipRadius
                    color: screen.controller.favoritesOnly ? AppTheme.chipSelected : AppTheme.chip
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingXs
                    VectorIcon {
                        width: 16
                        height: 16
                        name: "star"
                        color: screen.controller.favoritesOnly ? "#F5B400" : AppTheme.textSecondary
                    }
                    Label {
                        text: qsTr("Favorites")
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.chipLabelSize
                    }
                }
                onClicked: screen.controller.toggleFavorites()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: AppTheme.cardRadius
            color: AppTheme.card
            border.width: AppTheme.cardBorderWidth
            border.color: AppTheme.cardBorder
            clip: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: screen.controller.listView === "spinner"
                running: visible
            }
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * AppTheme.spacingXl, 360)
                visible: screen.controller.listView === "error"
                spacing: AppTheme.spacingSm
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Error loading contacts")
                    color: AppTheme.textPrimary
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: screen.controller.errorText
                    textFormat: Text.PlainText
                    color: AppTheme.textSecondary
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Retry")
                    Accessible.name: qsTr("Retry loading contacts")
                    onClicked: screen.controller.retry()
                }
            }
            Label {
                anchors.centerIn: parent
                visible: screen.controller.listView === "empty"
                text: qsTr("No contacts found")
                color: AppTheme.textSecondary
            }

            ListView {
                id: contactList
                objectName: "contactList"
                anchors.fill: parent
                anchors.margins: AppTheme.spacingXs
                visible: screen.controller.listView === "rows"
                clip: true
                model: screen.controller.contacts
                activeFocusOnTab: true
                keyNavigationEnabled: true
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Contacts")
                ScrollBar.vertical: ScrollBar {}
                Keys.onReturnPressed: screen.controller.startWithContact(currentIndex)

                delegate: ItemDelegate {
                    id: contactRow
                    required property int index
                    required property string name
                    required property string subtitle
                    required property string initials
                    required property string avatarUrl
                    required property bool isFavorite
                    width: ListView.view.width
                    enabled: !screen.controller.creating
                    highlighted: ListView.isCurrentItem && contactList.activeFocus
                    Accessible.name: qsTr("Message %1").arg(name)
                    onClicked: screen.controller.startWithContact(index)

                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            Layout.preferredWidth: AppTheme.listAvatarSize
                            Layout.preferredHeight: AppTheme.listAvatarSize
                            radius: width / 2
                            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                            clip: true
                            Label {
                                anchors.centerIn: parent
                                visible: avatar.status !== Image.Ready
                                text: contactRow.initials
                                color: AppTheme.primary
                                font.weight: Font.DemiBold
                            }
                            Image {
                                id: avatar
                                anchors.fill: parent
                                source: contactRow.avatarUrl
                                visible: status === Image.Ready
                                asynchronous: true
                                fillMode: Image.PreserveAspectCrop
                                sourceSize.width: 96
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: AppTheme.spacingXs
                                Label {
                                    Layout.fillWidth: true
                                    text: contactRow.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: AppTheme.textPrimary
                                    font.pixelSize: AppTheme.listTileTitleSize
                                    font.weight: AppTheme.listTileTitleWeight
                                }
                                VectorIcon {
                                    visible: contactRow.isFavorite
                                    width: 14
                                    height: 14
                                    name: "star"
                                    color: "#F5B400"
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: contactRow.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.listTileSubtitleSize
                            }
                        }
                        Item {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            VectorIcon {
                                anchors.fill: parent
                                visible: !screen.controller.creating
                                name: "message"
                                color: AppTheme.primary
                            }
                            BusyIndicator {
                                anchors.fill: parent
                                visible: screen.controller.creating
                                running: visible
                            }
                        }
                    }
                }
            }
        }
    }
}
