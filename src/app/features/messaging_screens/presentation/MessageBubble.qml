import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// One message of a timeline: the day separator before it when it starts a
// day, then the bubble with its pictures, text, time and status mark.
Item {
    id: row

    required property int index
    required property string dayLabel
    required property string bodyText
    required property bool hasContent
    required property bool isOutbound
    required property string timeText
    required property string statusMark
    required property var pictures
    /// The list's width; a bubble takes at most 70 percent of it.
    property real listWidth: ListView.view ? ListView.view.width : 400

    signal pictureOpened(url source)

    width: listWidth
    height: column.implicitHeight + AppTheme.spacingXs * 2

    ColumnLayout {
        id: column
        x: 0
        y: AppTheme.spacingXs
        width: row.listWidth
        spacing: AppTheme.spacingSm

        Label {
            objectName: "daySeparator"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: AppTheme.spacingSm
            visible: row.dayLabel.length > 0
            text: row.dayLabel
            textFormat: Text.PlainText
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.listTileSubtitleSize - 1
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
            leftPadding: AppTheme.spacingMd
            rightPadding: AppTheme.spacingMd
            topPadding: AppTheme.spacingXs
            bottomPadding: AppTheme.spacingXs
            background: Rectangle { radius: height / 2; color: AppTheme.chip }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: bubble.height

            Rectangle {
                id: bubble
                objectName: "bubble"
                readonly property real maxWidth: row.listWidth * 0.7
                readonly property color ink: row.isOutbound ? AppTheme.onPrimary : AppTheme.textPrimary
                anchors.right: row.isOutbound ? parent.right : undefined
                anchors.left: row.isOutbound ? undefined : parent.left
                anchors.rightMargin: AppTheme.spacingLg
                anchors.leftMargin: AppTheme.spacingLg
                width: Math.min(maxWidth, Math.max(content.implicitWidth, footer.implicitWidth) + 2 * AppTheme.spacingMd)
                height: content.implicitHeight + 2 * AppTheme.spacingSm
                radius: 18
                color: row.isOutbound ? AppTheme.primary : AppTheme.surfaceContainerHighest
                Accessible.role: Accessible.StaticText
                Accessible.name: (row.isOutbound ? qsTr("Sent message: %1") : qsTr("Received message: %1")).arg(message.text)

                // The corner next to the bubble's side is less round.
                Rectangle {
                    width: 18
                    height: 18
                    radius: 4
                    color: parent.color
                    anchors.bottom: parent.bottom
                    anchors.right: row.isOutbound ? parent.right : undefined
                    anchors.left: row.isOutbound ? undefined : parent.left
                }

                ColumnLayout {
                    id: content
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: AppTheme.spacingMd
                    anchors.topMargin: AppTheme.spacingSm
                    spacing: AppTheme.spacingXs

                    Repeater {
                        model: row.pictures
                        delegate: Item {
                            id: picture
                            required property string modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: bubble.maxWidth - 2 * AppTheme.spacingMd
                            implicitHeight: image.status === Image.Ready ? image.paintedHeight
                                            : image.status === Image.Error ? 100 : 200

                            Image {
                                id: image
                                anchors.left: parent.left
                                width: parent.width
                                height: status === Image.Ready ? Math.min(implicitHeight * width / Math.max(1, implicitWidth), 320) : 0
                                source: picture.modelData
                                asynchronous: true
                                cache: true
                                fillMode: Image.PreserveAspectFit
                                horizontalAlignment: Image.AlignLeft
                                sourceSize.width: 480
                                Accessible.role: Accessible.Graphic
                                Accessible.name: qsTr("Picture")
                            }
                            Rectangle {
                                anchors.fill: parent
                                visible: image.status !== Image.Ready
                                radius: 10
                                color: Qt.rgba(0, 0, 0, 0.08)
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    visible: image.status === Image.Loading || image.status === Image.Null
                                    running: visible
                                }
                                VectorIcon {
                                    objectName: "brokenPicture"
                                    anchors.centerIn: parent
                                    width: 32
                                    height: 32
                                    visible: image.status === Image.Error
                                    name: "broken_image"
                                    color: bubble.ink
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: qsTr("Picture could not be loaded")
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: image.status === Image.Ready
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: row.pictureOpened(picture.modelData)
                            }
                        }
                    }

                    Label {
                        id: message
                        objectName: "messageText"
                        Layout.fillWidth: true
                        Layout.maximumWidth: bubble.maxWidth - 2 * AppTheme.spacingMd
                        text: row.bodyText
                        // Whatever a message holds is shown as typed, never interpreted.
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.italic: !row.hasContent
                        font.pixelSize: AppTheme.bodySize
                        color: bubble.ink
                    }

                    RowLayout {
                        id: footer
                        Layout.alignment: Qt.AlignRight
                        spacing: AppTheme.spacingXs

                        Label {
                            text: row.timeText
                            font.pixelSize: AppTheme.listTileSubtitleSize - 2
                            color: bubble.ink
                            opacity: 0.75
                        }
                        VectorIcon {
                            objectName: "statusMark"
                            visible: row.statusMark.length > 0
                            width: 16
                            height: 16
                            name: row.statusMark === "failed" ? "error"
                                  : row.statusMark === "pending" ? "check" : "done_all"
                            color: row.statusMark === "failed" ? AppTheme.error
                                   : row.statusMark === "read" ? "#7CF29A" : bubble.ink
                            opacity: row.statusMark === "delivered" || row.statusMark === "pending" ? 0.8 : 1
                            Accessible.role: Accessible.Graphic
                            Accessible.name: row.statusMark === "failed" ? qsTr("Not sent")
                                             : row.statusMark === "read" ? qsTr("Read")
                                             : row.statusMark === "delivered" ? qsTr("Delivered") : qsTr("Sending")
                        }
                    }
                }
            }
        }
    }
}
