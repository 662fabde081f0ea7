import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Corvane.Shared
import Corvane.ContactScreens
import Corvane.MessagingScreens

// The conversations of the messaging number in use: its switcher and counts,
// then the rows newest first with their options and swipe actions.
FocusScope {
    id: screen

    required property QtObject app
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    /// The conversation shown beside the list; -1 for none.
    property real selectedId: -1
    /// The search field under the number (the workspace's pane has it).
    property bool searchable: true
    readonly property ConversationsController controller: app.messaging.conversations(screen)
    readonly property Item list: conversationList

    objectName: "conversationsScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Messages")

    Binding { target: screen.controller; property: "messageBar"; value: screen.messageBar }
    Component.onCompleted: Qt.callLater(screen.controller.start)

    /// The options of a row, as a menu at the pointer or under the row.
    function openOptions(conversationId, item, x, y) {
        const options = screen.controller.options(conversationId)
        if (options.conversationId === undefined)
            return
        optionsMenu.options = options
        // Placed over the row, but kept by the screen: rows come and go
        // as the list scrolls or changes.
        const at = item.mapToItem(screen, x, y)
        optionsMenu.popup(at.x, at.y)
    }
    function askDelete(conversationId, row) {
        deleteDialog.options = screen.controller.options(conversationId)
        deleteDialog.row = row
        deleteDialog.open()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Label {
                Layout.fillWidth: true
                text: qsTr("Messages")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.topBarTitleSize + 2
                font.weight: AppTheme.titleWeight
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
            }
            ToolButton {
                id: pickerButton
                objectName: "numberPickerButton"
                visible: screen.controller.showsNumberPicker
                Accessible.name: screen.controller.otherNumbersUnread > 0
                                 ? qsTr("Select phone number, %1 unread on other numbers").arg(screen.controller.otherNumbersUnread)
                                 : qsTr("Select phone number")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Select phone number")
                background: Rectangle {
                    radius: width / 2
                    color: pickerButton.hovered || pickerButton.activeFocus || numberMenu.visible ? AppTheme.chip : "transparent"
                }
                contentItem: VectorIcon { implicitWidth: 22; implicitHeight: 22; name: "call"; color: AppTheme.textPrimary }
                onClicked: numberMenu.popup(pickerButton, 0, pickerButton.height)

                // Unread messages on the numbers not in use.
                Rectangle {
                    objectName: "numberPickerBadge"
                    visible: screen.controller.otherNumbersUnread > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.rightMargin: -2
                    anchors.topMargin: -2
                    height: 16
                    width: Math.max(16, otherBadgeText.implicitWidth + 8)
                    radius: height / 2
                    color: AppTheme.primary
                    Label {
                        id: otherBadgeText
                        anchors.centerIn: parent
                        text: screen.controller.otherNumbersUnread > 99 ? "99+" : screen.controller.otherNumbersUnread
                        color: AppTheme.onPrimary
                        font.pixelSize: 10
                        font.weight: Font.Bold
                    }
                }

                Menu {
                    id: numberMenu
                    objectName: "numberMenu"
                    background: Rectangle {
                        implicitWidth: 280
                        radius: AppTheme.menuRadius
                        color: AppTheme.menu
                        border.width: 1
                        border.color: AppTheme.cardBorder
                    }
                    Repeater {
                        model: screen.controller.numbers
                        delegate: MenuItem {
                            id: numberEntry
                            required property var modelData
                            objectName: "numberItem_" + modelData.id
                            text: modelData.formattedNumber
                            checkable: false
                            Accessible.name: modelData.formattedNumber
                                             + (modelData.unread > 0 ? ", " + qsTr("%1 unread").arg(modelData.unread) : "")
                                             + (modelData.missed > 0 ? ", " + qsTr("%1 missed").arg(modelData.missed) : "")
                            // The entries are rebuilt when the selection
                            // changes: the menu closes first.
                            onTriggered: {
                                const id = modelData.id
                                numberMenu.close()
                                Qt.callLater(() => screen.controller.selectNumber(id))
                            }
                            contentItem: RowLayout {
                                spacing: AppTheme.spacingSm
                                VectorIcon {
                                    Layout.preferredWidth: 16
                                    Layout.preferredHeight: 16
                                    name: "check"
                                    color: AppTheme.primary
                                    opacity: numberEntry.modelData.selected ? 1 : 0
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: numberEntry.modelData.formattedNumber
                                    elide: Text.ElideRight
                                    color: AppTheme.textPrimary
                                    font.pixelSize: AppTheme.bodySize
                                    font.weight: numberEntry.modelData.selected ? Font.DemiBold : Font.Normal
                                }
                                CountBadge {
                                    visible: numberEntry.modelData.unread > 0
                                    text: numberEntry.modelData.unread
                                    tint: AppTheme.primary
                                }
                                CountBadge {
                                    visible: numberEntry.modelData.missed > 0
                                    text: numberEntry.modelData.missed
                                    icon: "call_missed"
                                    tint: AppTheme.error
                                }
                            }
                        }
                    }
                }
            }
            Button {
                id: newButton
                objectName: "newConversationButton"
                enabled: screen.controller.hasSelectedNumber
                highlighted: true
                leftPadding: AppTheme.spacingMd
                rightPadding: AppTheme.spacingMd
                Accessible.name: qsTr("New conversation")
                Accessible.onPressAction: clicked()
                ToolTip.visible: hovered
                ToolTip.text: qsTr("New conversation")
                onClicked: screen.controller.newConversation()
                contentItem: RowLayout {
                    spacing: AppTheme.spacingXs
                    VectorIcon {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        name: "add"
                        color: AppTheme.onPrimary
                    }
                    Label {
                        text: qsTr("New")
                        color: AppTheme.onPrimary
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        RowLayout {
            objectName: "numberHeader"
            Layout.fillWidth: true
            visible: screen.controller.hasSelectedNumber
            spacing: AppTheme.spacingSm
            VectorIcon {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                name: "call"
                color: AppTheme.textSecondary
            }
            Label {
                Layout.fillWidth: true
                text: screen.controller.numberText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
                font.weight: Font.DemiBold
            }
            CountBadge {
                objectName: "numberUnreadBadge"
                visible: screen.controller.unreadCount > 0
                text: qsTr("%1 unread").arg(screen.controller.unreadCount)
                tint: AppTheme.brandBlue
            }
            CountBadge {
                visible: screen.controller.missedCount > 0
                text: qsTr("%1 missed").arg(screen.controller.missedCount)
                tint: AppTheme.error
            }
        }

        TextField {
            id: searchField
            objectName: "conversationSearch"
            Layout.fillWidth: true
            visible: screen.searchable && screen.controller.hasSelectedNumber
            placeholderText: qsTr("Search conversations...")
            placeholderTextColor: AppTheme.fieldHint
            color: AppTheme.textPrimary
            leftPadding: 40
            text: screen.controller.query
            Accessible.name: qsTr("Search conversations")
            onTextEdited: screen.controller.query = text
            Keys.onDownPressed: conversationList.forceActiveFocus()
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
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string body: screen.controller.body

            ColumnLayout {
                objectName: "conversationsError"
                anchors.centerIn: parent
                width: parent.width
                visible: parent.body === "error"
                spacing: AppTheme.spacingSm
                VectorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    name: "error"
                    color: AppTheme.error
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Error loading messages")
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.bodySize
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: screen.controller.errorText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileSubtitleSize
                }
                Button {
                    objectName: "conversationsRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Retry")
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: screen.controller.retry()
                }
            }

            // Placeholder rows while the first answer is on its way.
            Column {
                anchors.fill: parent
                visible: parent.body === "loadingNumbers" || parent.body === "loadingConversations"
                spacing: AppTheme.spacingSm
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Loading conversations")
                Repeater {
                    model: parent.visible ? (parent.parent.body === "loadingNumbers" ? 8 : 6) : 0
                    delegate: Item {
                        width: parent ? parent.width : 0
                        height: 64
                        Rectangle {
                            id: placeholderAvatar
                            x: AppTheme.spacingSm
                            anchors.verticalCenter: parent.verticalCenter
                            width: AppTheme.listAvatarSize
                            height: width
                            radius: width / 2
                            color: AppTheme.chip
                        }
                        Column {
                            anchors.left: placeholderAvatar.right
                            anchors.leftMargin: AppTheme.spacingMd
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: AppTheme.spacingSm
                            Rectangle { width: parent.width * 0.55; height: 12; radius: 6; color: AppTheme.chip }
                            Rectangle { width: parent.width * 0.8; height: 10; radius: 5; color: AppTheme.chip }
                        }
                    }
                }
                SequentialAnimation on opacity {
                    running: parent.visible
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.45; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.45; to: 1; duration: 700; easing.type: Easing.InOutQuad }
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width
                visible: parent.body === "noNumbers" || parent.body === "empty"
                spacing: AppTheme.spacingSm
                VectorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: AppTheme.emptyStateIconSize
                    Layout.preferredHeight: AppTheme.emptyStateIconSize
                    name: "message"
                    color: AppTheme.textSecondary
                    opacity: 0.6
                }
                Label {
                    objectName: "conversationsEmpty"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: parent.parent.body === "noNumbers" ? qsTr("No phone numbers available") : qsTr("No conversations yet")
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.bodySize
                }
            }

            ListView {
                id: conversationList
                objectName: "conversationsList"
                anchors.fill: parent
                visible: parent.body === "rows"
                clip: true
                spacing: 2
                model: screen.controller.rows
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.DragOverBounds
                cacheBuffer: 320
                reuseItems: true
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Conversations")
                ScrollBar.vertical: ScrollBar {}

                readonly property real currentId: currentItem ? currentItem.conversationId : -1
                Keys.onReturnPressed: if (currentItem) screen.controller.open(currentId)
                Keys.onEnterPressed: if (currentItem) screen.controller.open(currentId)
                Keys.onDeletePressed: if (currentItem) screen.askDelete(currentId, currentItem)
                Keys.onMenuPressed: if (currentItem) screen.openOptions(currentId, currentItem, AppTheme.spacingXl, currentItem.height)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier) && currentItem) {
                        screen.openOptions(currentId, currentItem, AppTheme.spacingXl, currentItem.height)
                        event.accepted = true
                    }
                }

                // Pulled down past the top: the conversations again.
                onDragEnded: if (contentY - originY < -72) screen.controller.refresh()
                header: Item {
                    width: conversationList.width
                    height: screen.controller.refreshing ? 40 : 0
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        visible: screen.controller.refreshing
                        running: visible
                    }
                }

                populate: Transition {
                    id: entering
                    SequentialAnimation {
                        PropertyAction { property: "opacity"; value: 0 }
                        PauseAnimation { duration: Math.min(entering.ViewTransition.index, 12) * 40 }
                        ParallelAnimation {
                            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 375; easing.type: Easing.OutCubic }
                            NumberAnimation { property: "y"; from: entering.ViewTransition.destination.y + 50; duration: 375; easing.type: Easing.OutCubic }
                        }
                    }
                }
                displaced: Transition { NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic } }
                move: Transition { NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic } }

                delegate: SwipeDelegate {
                    id: row
                    required property int index
                    required property real conversationId
                    required property string name
                    required property bool unread
                    required property string timeText
                    required property string preview
                    required property string previewIcon
                    required property string badge
                    required property string initials
                    required property string avatarUrl
                    required property color avatarColor
                    readonly property bool selected: conversationId === screen.selectedId

                    objectName: "conversation_" + conversationId
                    width: ListView.view.width
                    height: 68
                    padding: AppTheme.spacingSm
                    focusPolicy: Qt.NoFocus
                    Accessible.name: unread ? qsTr("%1, %2 unread, %3").arg(name).arg(badge).arg(preview)
                                            : qsTr("%1, %2").arg(name).arg(preview)
                    Accessible.onPressAction: clicked()
                    ListView.onReused: swipe.close()
                    onClicked: {
                        conversationList.currentIndex = index
                        screen.controller.open(conversationId)
                    }
                    onPressAndHold: screen.openOptions(conversationId, row, AppTheme.spacingXl, row.height)
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (point) => {
                            conversationList.currentIndex = row.index
                            screen.openOptions(row.conversationId, row, point.position.x, point.position.y)
                        }
                    }

                    background: Rectangle {
                        radius: AppTheme.listTileRadius
                        color: row.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                               : row.hovered ? AppTheme.chip : "transparent"
                        border.width: conversationList.activeFocus && row.ListView.isCurrentItem ? 2 : 0
                        border.color: AppTheme.primary
                    }

                    // Swiped from the end: two actions sharing half the row.
                    swipe.right: Row {
                        anchors.right: parent.right
                        height: parent.height
                        Repeater {
                            model: [{ action: "archive", label: qsTr("Archive"), icon: "archive" },
                                    { action: "delete", label: qsTr("Delete"), icon: "delete" }]
                            delegate: AbstractButton {
                                id: swipeAction
                                required property var modelData
                                objectName: "swipe_" + modelData.action
                                width: row.width / 4
                                height: row.height
                                Accessible.name: modelData.label
                                Accessible.onPressAction: clicked()
                                onClicked: {
                                    if (modelData.action === "archive") {
                                        screen.controller.archive(row.conversationId)
                                        row.swipe.close()
                                    } else {
                                        screen.askDelete(row.conversationId, row)
                                    }
                                }
                                background: Rectangle {
                                    color: swipeAction.modelData.action === "delete" ? AppTheme.error : AppTheme.brandBlue
                                    opacity: swipeAction.pressed ? 0.8 : 1
                                }
                                contentItem: Column {
                                    spacing: 2
                                    topPadding: (swipeAction.height - 40) / 2
                                    VectorIcon {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        width: 20
                                        height: 20
                                        name: swipeAction.modelData.icon
                                        color: "white"
                                    }
                                    Label {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: swipeAction.modelData.label
                                        color: "white"
                                        font.pixelSize: AppTheme.chipLabelSize
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }
                    }

                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd

                        Rectangle {
                            Layout.preferredWidth: AppTheme.listAvatarSize
                            Layout.preferredHeight: AppTheme.listAvatarSize
                            radius: width / 2
                            color: row.avatarColor
                            // Only what the row shows is built: a picture when
                            // there is one, a person for a bare number.
                            readonly property bool pictureShown: pictureLoader.item !== null
                                                                 && pictureLoader.item.status === Image.Ready
                            Loader {
                                anchors.centerIn: parent
                                active: !parent.pictureShown && row.initials.length === 0
                                sourceComponent: VectorIcon {
                                    width: 20
                                    height: 20
                                    name: "person"
                                    color: Qt.darker(row.avatarColor, 3.2)
                                }
                            }
                            Label {
                                anchors.centerIn: parent
                                visible: !parent.pictureShown
                                text: row.initials
                                color: Qt.darker(row.avatarColor, 3.2)
                                font.pixelSize: AppTheme.listTileSubtitleSize + 1
                                font.weight: Font.DemiBold
                            }
                            Loader {
                                id: pictureLoader
                                anchors.fill: parent
                                active: row.avatarUrl.length > 0
                                sourceComponent: Image {
                                    id: picture
                                    visible: status === Image.Ready
                                    source: row.avatarUrl
                                    asynchronous: true
                                    cache: true
                                    fillMode: Image.PreserveAspectCrop
                                    sourceSize.width: 96
                                    // Clipped round.
                                    layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                                    layer.effect: OpacityMask {
                                        maskSource: Rectangle { width: picture.width; height: picture.height; radius: width / 2 }
                                    }
                                }
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: AppTheme.spacingXs
                                Label {
                                    Layout.fillWidth: true
                                    text: row.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: AppTheme.textPrimary
                                    font.pixelSize: AppTheme.listTileTitleSize
                                    font.weight: row.unread ? Font.Bold : AppTheme.listTileTitleWeight
                                }
                                Label {
                                    visible: row.timeText.length > 0
                                    text: row.timeText
                                    color: row.unread ? AppTheme.primary : AppTheme.textSecondary
                                    font.pixelSize: AppTheme.chipLabelSize
                                    font.weight: row.unread ? Font.DemiBold : Font.Normal
                                }
                                VectorIcon {
                                    visible: row.timeText.length > 0
                                    Layout.preferredWidth: 14
                                    Layout.preferredHeight: 14
                                    name: "chevron_right"
                                    color: AppTheme.textSecondary
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: AppTheme.spacingXs
                                Loader {
                                    active: row.previewIcon.length > 0
                                    visible: active
                                    Layout.preferredWidth: 14
                                    Layout.preferredHeight: 14
                                    sourceComponent: VectorIcon {
                                        width: 14
                                        height: 14
                                        name: row.previewIcon
                                        color: AppTheme.textSecondary
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.preview
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: AppTheme.textSecondary
                                    font.pixelSize: AppTheme.listTileSubtitleSize
                                }
                                Loader {
                                    active: row.badge.length > 0
                                    visible: active
                                    sourceComponent: CountBadge {
                                        text: row.badge
                                        tint: AppTheme.brandBlue
                                        filled: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // A row's options: who it is, then the contact, pin and mute actions.
    Menu {
        id: optionsMenu
        objectName: "conversationOptions"
        property var options: ({})
        readonly property real conversationId: options.conversationId !== undefined ? options.conversationId : -1
        background: Rectangle {
            implicitWidth: 280
            radius: AppTheme.menuRadius
            color: AppTheme.menu
            border.width: 1
            border.color: AppTheme.cardBorder
        }

        MenuItem {
            enabled: false
            height: implicitHeight
            Accessible.name: (optionsMenu.options.name || "") + ", " + (optionsMenu.options.number || "")
            contentItem: RowLayout {
                spacing: AppTheme.spacingMd
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: width / 2
                    color: AppTheme.primaryContainer
                    VectorIcon {
                        anchors.centerIn: parent
                        visible: sheetPicture.status !== Image.Ready && !optionsMenu.options.initials
                        width: 20
                        height: 20
                        name: "person"
                        color: AppTheme.primary
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: sheetPicture.status !== Image.Ready
                        text: optionsMenu.options.initials || ""
                        color: AppTheme.primary
                        font.weight: Font.DemiBold
                    }
                    Image {
                        id: sheetPicture
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: optionsMenu.options.avatarUrl || ""
                        asynchronous: true
                        fillMode: Image.PreserveAspectCrop
                        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: sheetPicture.width; height: sheetPicture.height; radius: width / 2 }
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        text: optionsMenu.options.name || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.listTileTitleSize
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.fillWidth: true
                        text: optionsMenu.options.number || ""
                        elide: Text.ElideRight
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.listTileSubtitleSize
                    }
                }
            }
        }
        MenuSeparator {}
        Repeater {
            model: [{ action: "contact", icon: optionsMenu.options.contactId >= 0 ? "person" : "person_add",
                      label: optionsMenu.options.contactAction || "" },
                    { action: "pin", icon: "pin", label: optionsMenu.options.pinAction || "" },
                    { action: "mute", icon: "mute", label: optionsMenu.options.muteAction || "" }]
            delegate: MenuItem {
                id: option
                required property var modelData
                objectName: "option_" + modelData.action
                text: modelData.label
                Accessible.name: modelData.label
                onTriggered: {
                    const options = optionsMenu.options
                    if (modelData.action === "contact") {
                        if (options.contactId >= 0)
                            contactActions.showContactDetail(options.contactId)
                        else
                            contactActions.showCreateForm(options.contactName, options.number,
                                                          () => screen.controller.contactSaved())
                    } else if (modelData.action === "pin") {
                        screen.controller.togglePin(options.conversationId)
                    } else {
                        screen.controller.toggleMute(options.conversationId)
                    }
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingSm
                    VectorIcon {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        name: option.modelData.icon
                        color: AppTheme.textSecondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: option.text
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.bodySize
                    }
                }
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "conversationDeleteDialog"
        property var options: ({})
        property Item row: null
        property bool confirmed: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete Conversation")
        width: Math.min(380, (parent ? parent.width : 380) - 2 * AppTheme.spacingLg)
        onOpened: confirmed = false
        onAccepted: confirmed = true
        onClosed: {
            if (row && row.swipe)
                row.swipe.close()
            if (confirmed)
                screen.controller.confirmDelete(options.conversationId)
            row = null
        }
        Label {
            width: parent.width
            text: deleteDialog.options.deleteQuestion || ""
            textFormat: Text.PlainText
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.bodySize
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "conversationDeleteCancel"
                text: qsTr("Cancel")
                flat: true
                Accessible.onPressAction: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: deleteButton
                objectName: "conversationDeleteConfirm"
                text: qsTr("Delete")
                flat: true
                Accessible.onPressAction: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                contentItem: Label {
                    text: deleteButton.text
                    color: AppTheme.error
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    ContactActionSheet {
        id: contactActions
        app: screen.app
        messageBar: screen.messageBar
    }
}
