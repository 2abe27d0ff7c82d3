// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import VeskTavrel

// Search, the five filter chips, the chip of the one process shown and the
// auto-refresh controls. It keeps no filter state: every control shows a
// controller value and calls one controller operation. Where one row does not
// fit, the chips move to a second row under the search field.
Item {
    id: bar

    required property PortsController controller

    // Puts the keyboard in the search field, its text selected.
    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }

    readonly property int margin: 24
    readonly property int gap: 14
    readonly property int rowHeight: 62
    readonly property bool wrapped:
        width < 2 * margin + search.width + gap + filters.implicitWidth + gap + refreshGroup.implicitWidth + gap

    implicitHeight: wrapped ? filters.y + filters.height + 12 : rowHeight

    ThemedTextField {
        id: search
        objectName: "searchField"
        x: bar.margin
        y: (bar.rowHeight - height) / 2
        // Wide enough for the whole hint, also where the body font runs wide.
        width: Math.max(300, Math.ceil(hint.advanceWidth) + leftPadding + 8 + 6)
        dense: true
        placeholderText: "Порт, процесс, PID, адрес, служба…"
        leftPadding: 33
        rightPadding: clearButton.visible ? 34 : 8
        // Only the user's edits reach the controller; emptying the field
        // from the clear button or by Escape is not one.
        onTextEdited: bar.controller.setQuery(text)
        // Escape empties the field first; in an empty field it closes the
        // details panel, and with no panel open it leaves the field.
        Keys.onEscapePressed: {
            if (text.length > 0 || bar.controller.query.length > 0) {
                clear()
                bar.controller.setQuery("")
            } else if (bar.controller.hasSelection) {
                bar.controller.clearSelection()
            } else {
                focus = false
            }
        }

        TextMetrics {
            id: hint
            text: search.placeholderText
            font: search.font
        }

        FocusRing {
            // From the keyboard only: a click into the field marks nothing.
            shown: search.activeFocus && (search.focusReason === Qt.TabFocusReason
                                          || search.focusReason === Qt.BacktabFocusReason
                                          || search.focusReason === Qt.ShortcutFocusReason)
            radius: Theme.fieldRadius + 3
        }

        MaterialIcon {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 18
            color: Theme.mutedText
        }

        Item {
            id: clearButton
            objectName: "clearSearchButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            visible: bar.controller.query.length > 0
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "Очистить поиск"

            function clearSearch() {
                search.clear()
                bar.controller.setQuery("")
                search.forceActiveFocus(Qt.OtherFocusReason)
            }

            Keys.onSpacePressed: clearSearch()
            Keys.onReturnPressed: clearSearch()
            Keys.onEnterPressed: clearSearch()

            MaterialIcon {
                anchors.centerIn: parent
                name: "close"
                size: 17
                color: clearMouse.containsMouse || clearButton.activeFocus ? Theme.softText : Theme.mutedText
            }

            MouseArea {
                id: clearMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    search.clear()
                    bar.controller.setQuery("")
                }
            }

            FocusRing {
                shown: clearButton.activeFocus
                radius: 9
            }
        }
    }

    RowLayout {
        id: filters
        x: bar.wrapped ? bar.margin : search.x + search.width + bar.gap
        y: bar.wrapped ? search.y + search.height + 12 : (bar.rowHeight - height) / 2
        spacing: bar.gap

        Row {
            spacing: 8

            FilterChip {
                objectName: "chipTcp"
                label: "TCP"
                active: bar.controller.showTcp
                accent: Theme.accentViolet
                onToggled: (value) => bar.controller.toggleProtocol({ tcp: value })
            }

            FilterChip {
                objectName: "chipUdp"
                label: "UDP"
                active: bar.controller.showUdp
                accent: Theme.orange
                onToggled: (value) => bar.controller.toggleProtocol({ udp: value })
            }
        }

        Row {
            spacing: 8

            FilterChip {
                objectName: "chipIpV4"
                label: "IPv4"
                active: bar.controller.showIpV4
                accent: Theme.accentViolet
                onToggled: (value) => bar.controller.toggleFamily({ ipV4: value })
            }

            FilterChip {
                objectName: "chipIpV6"
                label: "IPv6"
                active: bar.controller.showIpV6
                accent: Theme.accentViolet
                onToggled: (value) => bar.controller.toggleFamily({ ipV6: value })
            }
        }

        FilterChip {
            objectName: "chipListening"
            label: "Только прослушиваемые"
            active: bar.controller.onlyListening
            accent: Theme.secondViolet
            onToggled: (value) => bar.controller.setOnlyListening(value)
        }

        ProcessChip {
            objectName: "processFilterChip"
            visible: bar.controller.hasProcessFilter
            label: HomeTexts.processChip(bar.controller.processFilterName, bar.controller.processFilterPid)
            onRemoveRequested: bar.controller.clearProcessFilter()
        }
    }

    Row {
        id: refreshGroup
        anchors.right: parent.right
        anchors.rightMargin: bar.margin
        y: (bar.rowHeight - height) / 2
        spacing: 10

        PulsingGlow {
            objectName: "autoRefreshPulse"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            color: Theme.accentViolet
            active: bar.controller.autoRefreshSeconds > 0

            Rectangle {
                objectName: "autoRefreshDot"
                anchors.fill: parent
                radius: 4
                color: bar.controller.autoRefreshSeconds > 0 ? Theme.brightLilac : Theme.mutedText
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Автообновление"
            textFormat: Text.PlainText
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        IntervalSelector {
            objectName: "intervalSelector"
            anchors.verticalCenter: parent.verticalCenter
            controller: bar.controller
        }
    }
}
