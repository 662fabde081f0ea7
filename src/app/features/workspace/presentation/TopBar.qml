import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Corvane.Shared
import Corvane.Workspace

// The top bar: tenant name, the global search with its results, quick dial,
// the compact-view toggle and the user menu.
Item {
    id: bar

    required property QtObject app
    required property WorkspaceController workspace
    required property MessageBarController messageBar
    property alias searchField: search

    implicitHeight: AppTheme.topBarHeight

    component BarButton: ToolButton {
        id: button
        property string iconName
        implicitWidth: AppTheme.topBarButtonSize
        implicitHeight: AppTheme.topBarButtonSize
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 300
        Accessible.name: ToolTip.text
        Accessible.onPressAction: clicked()
        contentItem: Item {
            VectorIcon {
                anchors.centerIn: parent
                width: AppTheme.topBarIconSize - 2
                height: width
                name: button.iconName
                color: AppTheme.topBarIcon
            }
        }
        background: Rectangle {
            radius: AppTheme.buttonRadius
            color: button.down ? AppTheme.chipSelected : button.hovered ? AppTheme.chip : "transparent"
            border.width: button.visualFocus ? 2 : 0
            border.color: AppTheme.primary
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingSm
        spacing: AppTheme.spacingMd

        Label {
            objectName: "tenantName"
            Layout.preferredWidth: Math.min(implicitWidth, 220)
            text: bar.workspace.tenantName
            elide: Text.ElideRight
            color: AppTheme.onTopBar
            font.pixelSize: AppTheme.topBarTitleSize
            font.weight: AppTheme.topBarTitleWeight
            font.letterSpacing: AppTheme.topBarTitleLetterSpacing
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: AppTheme.spacingLg }

        TextField {
            id: search
            objectName: "desktopGlobalSearch"
            Layout.preferredWidth: AppTheme.searchFieldWidth
            Layout.fillWidth: true
            Layout.maximumWidth: AppTheme.searchFieldWidth
            placeholderText: qsTr("Search contacts, calls or messages...")
            placeholderTextColor: AppTheme.fieldHint
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fieldHintSize
            leftPadding: AppTheme.spacingXl + AppTheme.spacingLg
            Accessible.name: qsTr("Search contacts, calls or messages")
            text: bar.workspace.search.query
            onTextEdited: bar.workspace.search.query = text
            Keys.onDownPressed: results.moveSelection(1)
            Keys.onUpPressed: results.moveSelection(-1)
            Keys.onReturnPressed: results.openSelected()
            Keys.onEnterPressed: results.openSelected()
            Keys.onEscapePressed: bar.closeSearch()
            onActiveFocusChanged: if (activeFocus && bar.workspace.search.active) results.open()
            background: Rectangle {
                implicitHeight: AppTheme.topBarButtonSize
                radius: AppTheme.fieldRadius
                color: AppTheme.fieldFill
                border.width: search.activeFocus ? AppTheme.fieldFocusBorderWidth : 0
                border.color: AppTheme.primary
                VectorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    x: AppTheme.spacingMd + 2
                    width: 18; height: 18
                    name: "search"
                    color: AppTheme.fieldIcon
                }
            }

            SearchResultsPopup {
                id: results
                y: search.height + AppTheme.spacingXs
                width: Math.max(search.width, AppTheme.searchResultsWidth)
                search: bar.workspace.search
                onOpenRequested: (location) => {
                    bar.closeSearch()
                    bar.workspace.open(location)
                }
            }
            Connections {
                target: bar.workspace.search
                function onQueryChanged() {
                    if (bar.workspace.search.active && search.activeFocus)
                        results.open()
                    else if (!bar.workspace.search.active)
                        results.close()
                }
            }
        }

        BarButton {
            id: quickDialButton
            objectName: "quickDialButton"
            iconName: "dialpad"
            ToolTip.text: qsTr("Quick dial")
            onClicked: quickDial.opened ? quickDial.close() : quickDial.open()
            QuickDialPopup {
                id: quickDial
                app: bar.app
                messageBar: bar.messageBar
                x: quickDialButton.width - width
                y: quickDialButton.height + AppTheme.spacingSm
            }
        }
        BarButton {
            objectName: "compactToggle"
            iconName: bar.app.compactView.compact ? "expand" : "compress"
            ToolTip.text: bar.app.compactView.compact ? qsTr("Full view") : qsTr("Compact view")
            onClicked: bar.app.compactView.toggle()
        }

        AbstractButton {
            id: userButton
            objectName: "userMenuButton"
            implicitWidth: userRow.implicitWidth + AppTheme.spacingSm
            implicitHeight: AppTheme.topBarButtonSize
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: qsTr("Account menu")
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onSpacePressed: clicked()
            Keys.onDownPressed: clicked()
            ToolTip.text: bar.workspace.userName
            ToolTip.visible: hovered && !userMenu.visible
            onClicked: userMenu.open()
            background: Rectangle {
                radius: height / 2
                color: userButton.hovered ? AppTheme.chip : "transparent"
                border.width: userButton.visualFocus ? 2 : 0
                border.color: AppTheme.primary
            }
            contentItem: RowLayout {
                id: userRow
                spacing: AppTheme.spacingXs
                Rectangle {
                    Layout.preferredWidth: 38
                    Layout.preferredHeight: 38
                    radius: width / 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppTheme.brandGradientStart }
                        GradientStop { position: 1; color: AppTheme.brandGradientEnd }
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: topBarPhoto.status !== Image.Ready
                        text: bar.workspace.initials
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Image {
                        id: topBarPhoto
                        objectName: "topBarAvatarPhoto"
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: bar.workspace.avatarUrl
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        cache: false
                        sourceSize.width: 76
                        sourceSize.height: 76
                        // Clipped round.
                        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: topBarPhoto.width; height: topBarPhoto.height; radius: width / 2 }
                        }
                    }
                }
                VectorIcon {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    name: "expand_more"
                    color: AppTheme.topBarIcon
                }
            }

            Menu {
                id: userMenu
                objectName: "userMenu"
                y: userButton.height + AppTheme.spacingSm
                x: userButton.width - width
                width: 240
                background: Rectangle {
                    implicitWidth: 240
                    radius: AppTheme.menuRadius
                    color: AppTheme.menu
                    border.width: AppTheme.cardBorderWidth
                    border.color: AppTheme.cardBorder
                }

                MenuItem {
                    enabled: false
                    height: headerRow.implicitHeight + 2 * AppTheme.spacingMd
                    contentItem: RowLayout {
                        id: headerRow
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 20
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: AppTheme.brandGradientStart }
                                GradientStop { position: 1; color: AppTheme.brandGradientEnd }
                            }
                            Label {
                                anchors.centerIn: parent
                                text: bar.workspace.initials
                                color: "white"
                                font.weight: Font.DemiBold
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: bar.workspace.userName
                                elide: Text.ElideRight
                                color: AppTheme.textPrimary
                                font.weight: Font.DemiBold
                            }
                            Label {
                                visible: bar.workspace.extension.length > 0
                                text: qsTr("Ext: %1").arg(bar.workspace.extension)
                                color: AppTheme.textSecondary
                                font.pixelSize: AppTheme.listTileSubtitleSize
                            }
                        }
                    }
                    background: Item {}
                }
                MenuSeparator {
                    contentItem: Rectangle {
                        implicitHeight: AppTheme.dividerThickness
                        color: AppTheme.divider
                    }
                }
                MenuItem {
                    id: settingsItem
                    objectName: "menuSettings"
                    text: qsTr("Settings")
                    Accessible.name: text
                    onTriggered: bar.workspace.open("/settings")
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd
                        VectorIcon { Layout.preferredWidth: 20; Layout.preferredHeight: 20; name: "settings"; color: AppTheme.textSecondary }
                        Label { Layout.fillWidth: true; text: settingsItem.text; color: AppTheme.textPrimary }
                    }
                    background: Rectangle {
                        color: settingsItem.highlighted ? AppTheme.chip : "transparent"
                        radius: AppTheme.textButtonRadius
                    }
                }
                MenuItem {
                    id: signOutItem
                    objectName: "menuSignOut"
                    text: qsTr("Sign Out")
                    Accessible.name: text
                    enabled: !bar.app.auth.loading
                    onTriggered: bar.app.auth.signOut()
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingMd
                        VectorIcon { Layout.preferredWidth: 20; Layout.preferredHeight: 20; name: "logout"; color: AppTheme.error }
                        Label { Layout.fillWidth: true; text: signOutItem.text; color: AppTheme.error }
                    }
                    background: Rectangle {
                        color: signOutItem.highlighted ? AppTheme.chip : "transparent"
                        radius: AppTheme.textButtonRadius
                    }
                }
            }
        }
    }

    function closeSearch() {
        results.close()
        bar.workspace.search.clear()
    }
}
