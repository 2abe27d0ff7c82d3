// SPDX-License-Identifier: MIT
import QtQuick
import VeskTavrel

// A hairline of 1 px; horizontal unless `vertical`.
Rectangle {
    property bool vertical: false

    color: Theme.hairline
    implicitWidth: vertical ? Theme.dividerThickness : 1
    implicitHeight: vertical ? 1 : Theme.dividerThickness
}
