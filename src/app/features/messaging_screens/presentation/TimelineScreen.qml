import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Shared
import Corvane.MessagingScreens

// One conversation: the header with the other party and its actions, the
// messages oldest first, and the composer with its attachment strip. Files
// can be picked or dropped onto the screen.
FocusScope {
    id: screen

    required property QtObject app
    /// The conversation's id (a route parameter: text or number).
    required property var conversationId
    /// Where short messages show; the window's message bar unless given.
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    readonly property TimelineController controller: app.messaging.timeline(screen, conversationId)
    /// The list was brought to its end once; from then on reaching the top
    /// asks for older messages.
    property bool settled: false

    objectName: "timelineScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: controller.title

    Binding { target: screen.controller; property: "messageBar"; value: screen.messageBar }
    Component.onCompleted: Qt.callLater(screen.controller.start)

    Connections {
        target: screen.controller
        function onScrollToEndRequested(animated) {
            Qt.callLater(function() {
                if (animated) {
                    scrollAnimation.to = Math.max(list.originY, list.originY + list.contentHeight - list.height)
                    scrollAnimation.restart()
                } else {
                    list.positionViewAtEnd()
                    // Pictures still loading grow their rows: stay at the end
                    // for a moment unless the user moves the list.
                    settleTimer.left = 6
                    settleTimer.restart()
                }
                screen.settled = true
            })
        }
        function onDraftRestored(text) {
            if (composerField.text.length === 0)
                composerField.text = text
        }
    }

    Timer {
        id: settleTimer
        property int left: 0
        interval: 150
        repeat: true
        onTriggered: {
            if (--left <= 0 || list.moving)
                stop()
            else
                list.positionViewAtEnd()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: the other party, its number, contact and call actions.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingLg
            spacing: AppTheme.spacingMd

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "timelineTitle"
                    Layout.fillWidth: true
                    text: screen.controller.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.titleSize
                    font.weight: AppTheme.titleWeight
                    Accessible.role: Accessible.Heading
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: screen.controller.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileSubtitleSize
                }
            }
            RoundButton {
                objectName: "contactButton"
                implicitWidth: 40
                implicitHeight: 40
                flat: true
                background: Rectangle { radius: 20; color: parent.hovered || parent.activeFocus ? AppTheme.chip : "transparent" }
                Accessible.name: screen.controller.hasContact ? qsTr("View Contact") : qsTr("Create Contact")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                contentItem: Item {
                    VectorIcon {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        name: screen.controller.hasContact ? "person" : "person_add"
                        color: AppTheme.textPrimary
                    }
                }
                onClicked: screen.controller.contactAction()
            }
            RoundButton {
                objectName: "callButton"
                Accessible.name: qsTr("Call")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Call")
                implicitWidth: 40
                implicitHeight: 40
                background: Rectangle { radius: 20; color: AppTheme.call }
                contentItem: Item {
                    VectorIcon {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        name: "call"
                        color: "white"
                    }
                }
                onClicked: screen.controller.call()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: AppTheme.dividerThickness
            color: AppTheme.divider
        }

        // The messages.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: screen.controller.listView === "spinner"
                running: visible
            }

            ColumnLayout {
                objectName: "timelineError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * AppTheme.spacingXl, 360)
                visible: screen.controller.listView === "error"
                spacing: AppTheme.spacingMd
                VectorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 40
                    height: 40
                    name: "error"
                    color: AppTheme.error
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Unable to load messages")
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.dialogTitleSize
                    font.weight: AppTheme.dialogTitleWeight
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
                    text: qsTr("Try Again")
                    Accessible.name: text
                    onClicked: screen.controller.reload()
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                visible: screen.controller.listView === "empty"
                spacing: AppTheme.spacingMd
                VectorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: AppTheme.emptyStateIconSize
                    height: width
                    name: "message"
                    color: AppTheme.textSecondary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("No messages yet")
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.bodySize
                }
            }

            ListView {
                id: list
                objectName: "timelineList"
                anchors.fill: parent
                visible: screen.controller.listView === "rows"
                clip: true
                model: screen.controller.model
                spacing: 2
                // Rows are built as they come into view and not reused: a
                // bubble's size follows its own text and pictures.
                cacheBuffer: 600
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Messages")
                ScrollBar.vertical: ScrollBar {}
                Keys.onUpPressed: flick(0, 800)
                Keys.onDownPressed: flick(0, -800)

                // Older rows put in front keep the rows in view where they
                // were: the row at the top and its offset are kept across it.
                property int anchorIndex: -1
                property real anchorOffset: 0
                function keepRow(index, offset) {
                    positionViewAtIndex(index, ListView.Beginning)
                    contentY -= offset
                }
                function rowAtTop() {
                    for (let dy = 1; dy < 120; dy += 6) {
                        const index = indexAt(width / 2, contentY + dy)
                        if (index >= 0)
                            return index
                    }
                    return -1
                }
                Connections {
                    target: list.model
                    function onRowsAboutToBeInserted(parent, first, last) {
                        list.anchorIndex = -1
                        if (first === 0)
                            settleTimer.stop()
                        if (first !== 0 || list.count === 0)
                            return
                        const index = list.rowAtTop()
                        const row = index >= 0 ? list.itemAtIndex(index) : null
                        if (!row)
                            return
                        list.anchorIndex = index
                        list.anchorOffset = row.y - list.contentY
                    }
                    function onRowsInserted(parent, first, last) {
                        if (list.anchorIndex < 0)
                            return
                        const index = list.anchorIndex + last - first + 1
                        const offset = list.anchorOffset
                        list.anchorIndex = -1
                        list.keepRow(index, offset)
                        // Again once the rows above are laid out at their real heights.
                        Qt.callLater(list.keepRow, index, offset)
                    }
                }

                header: Item {
                    width: list.width
                    height: 40
                    BusyIndicator {
                        objectName: "loadingOlder"
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        visible: screen.controller.loadingMore
                        running: visible
                    }
                }
                footer: Item { width: list.width; height: AppTheme.spacingSm }

                onMovementStarted: settleTimer.stop()
                onContentYChanged: {
                    if (screen.settled)
                        screen.controller.scrolledTo(contentY - originY)
                }

                delegate: MessageBubble {
                    onPictureOpened: (source) => {
                        picturePopup.source = source
                        picturePopup.open()
                    }
                }

                NumberAnimation {
                    id: scrollAnimation
                    target: list
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }
        }

        // The composer.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: AppTheme.dividerThickness
            color: AppTheme.divider
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: AppTheme.spacingMd
            spacing: AppTheme.spacingSm

            AttachmentStrip {
                Layout.fillWidth: true
                visible: screen.controller.attachments.length > 0
                attachments: screen.controller.attachments
                onRemoveRequested: (index) => screen.controller.removeAttachment(index)
            }

            RowLayout {
                objectName: "sendFailed"
                Layout.fillWidth: true
                visible: screen.controller.sendFailed
                spacing: AppTheme.spacingSm
                VectorIcon {
                    width: 18
                    height: 18
                    name: "error"
                    color: AppTheme.error
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Message not sent. Your text and attachments are kept.")
                    color: AppTheme.error
                    wrapMode: Text.WordWrap
                    font.pixelSize: AppTheme.listTileSubtitleSize
                }
                Button {
                    objectName: "retrySend"
                    flat: true
                    text: qsTr("Retry")
                    Accessible.name: qsTr("Retry sending")
                    enabled: !screen.controller.sending
                    onClicked: sendButton.clicked()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm

                RoundButton {
                    id: addButton
                    objectName: "addAttachment"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: 40
                    implicitHeight: 40
                    flat: true
                    Accessible.name: qsTr("Add attachment")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Add attachment")
                    contentItem: Item {
                        VectorIcon {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            name: "add"
                            color: AppTheme.primary
                        }
                    }
                    onClicked: attachMenu.popup(addButton, 0, -attachMenu.implicitHeight)
                    Menu {
                        id: attachMenu
                        MenuItem {
                            text: qsTr("Photo Library")
                            onTriggered: imageDialog.open()
                        }
                        MenuItem {
                            text: qsTr("Browse Files")
                            onTriggered: mediaDialog.open()
                        }
                    }
                }

                ScrollView {
                    id: composerScroll
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    // One to five lines.
                    Layout.preferredHeight: Math.min(Math.max(composerField.implicitHeight, 40),
                                                     composerField.font.pixelSize * 1.45 * 5 + 16)
                    TextArea {
                        id: composerField
                        objectName: "composerField"
                        focus: true
                        placeholderText: screen.controller.composerHint
                        placeholderTextColor: AppTheme.fieldHint
                        color: AppTheme.textPrimary
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font.pixelSize: AppTheme.bodySize
                        Accessible.name: qsTr("Message")
                        // Tab moves on rather than typing a tab.
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        Keys.onTabPressed: (event) => { nextItemInFocusChain().forceActiveFocus(Qt.TabFocusReason) }
                        Keys.onBacktabPressed: (event) => {
                            nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        }
                        background: Rectangle {
                            radius: AppTheme.fieldRadius
                            color: AppTheme.fieldFill
                            border.width: composerField.activeFocus ? 1 : 0
                            border.color: AppTheme.primary
                        }
                        Keys.onReturnPressed: (event) => {
                            if (event.modifiers & Qt.ShiftModifier)
                                event.accepted = false
                            else
                                sendButton.clicked()
                        }
                        Keys.onEnterPressed: sendButton.clicked()
                    }
                }

                RoundButton {
                    id: sendButton
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignBottom
                    implicitWidth: 40
                    implicitHeight: 40
                    Accessible.name: qsTr("Send")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Send")
                    background: Rectangle { radius: 20; color: AppTheme.primary }
                    contentItem: Item {
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            visible: screen.controller.sending
                            running: visible
                        }
                        VectorIcon {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            visible: !screen.controller.sending
                            name: "send"
                            color: AppTheme.onPrimary
                        }
                    }
                    onClicked: {
                        if (screen.controller.send(composerField.text))
                            composerField.text = ""
                    }
                }
            }
        }
    }

    // Files dragged over the screen.
    DropArea {
        anchors.fill: parent
        onEntered: (drag) => { screen.controller.dragging = drag.hasUrls }
        onExited: screen.controller.dragging = false
        onDropped: (drop) => {
            if (drop.hasUrls) {
                drop.acceptProposedAction()
                screen.controller.dropFiles(drop.urls)
            } else {
                screen.controller.dragging = false
            }
        }
    }
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        anchors.margins: AppTheme.spacingSm
        visible: screen.controller.dragging
        radius: AppTheme.cardRadius
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
        border.width: 2
        border.color: AppTheme.primary
        ColumnLayout {
            anchors.centerIn: parent
            spacing: AppTheme.spacingSm
            VectorIcon {
                Layout.alignment: Qt.AlignHCenter
                width: 48
                height: 48
                name: "upload"
                color: AppTheme.primary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Drop files here")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.dialogTitleSize
                font.weight: AppTheme.dialogTitleWeight
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Images, videos, or documents")
                color: AppTheme.textSecondary
            }
        }
    }

    FileDialog {
        id: imageDialog
        title: qsTr("Photo Library")
        fileMode: FileDialog.OpenFiles
        nameFilters: screen.controller.imageNameFilters
        onAccepted: screen.controller.addPicked(selectedFiles)
    }
    FileDialog {
        id: mediaDialog
        title: qsTr("Browse Files")
        fileMode: FileDialog.OpenFiles
        nameFilters: screen.controller.mediaNameFilters
        onAccepted: screen.controller.addPicked(selectedFiles)
    }

    // A picture at full size.
    Popup {
        id: picturePopup
        property url source
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: parent ? parent.width * 0.9 : 600
        height: parent ? parent.height * 0.9 : 600
        modal: true
        focus: true
        padding: AppTheme.spacingMd
        background: Rectangle { radius: AppTheme.cardRadius; color: AppTheme.dialog }
        Image {
            anchors.fill: parent
            source: picturePopup.source
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Picture")
        }
        RoundButton {
            anchors.top: parent.top
            anchors.right: parent.right
            Accessible.name: qsTr("Close")
            icon.width: 0
            contentItem: VectorIcon { implicitWidth: 18; implicitHeight: 18; name: "close"; color: AppTheme.textPrimary }
            onClicked: picturePopup.close()
        }
    }
}
