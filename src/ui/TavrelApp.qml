// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VeskTavrel

// The root window: title, theme and the home page, the only page.
ApplicationWindow {
    id: app

    required property PortsController controller
    // The history's settings and status; null where no history is written.
    property HistorySettings historySettings: null
    // The history file the history window reads; empty for the program's own.
    property string historyPath

    title: "Vesk Tavrel"
    width: 1360
    height: 820
    // Half of a 1920-px screen; the header and the filter bar take their
    // compact forms below their full widths.
    minimumWidth: 900
    minimumHeight: 560
    visible: true
    color: Theme.windowBackground

    Material.theme: Material.Dark
    Material.accent: Theme.accentViolet
    Material.primary: Theme.accentViolet
    Material.background: Theme.windowBackground
    Material.foreground: Theme.lightText
    font.family: Theme.fontFamily

    HomePage {
        objectName: "homePage"
        anchors.fill: parent
        controller: app.controller
        historySettings: app.historySettings
        historyPath: app.historyPath
    }
}
