// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs
import VeskTavrel

// The save dialog of the export: CSV or JSON, the type chosen deciding the
// format of a name without a suffix of its own.
FileDialog {
    id: dialog

    required property ExportFlow flow

    objectName: "exportDialog"
    title: flow.title
    fileMode: FileDialog.SaveFile
    nameFilters: flow.nameFilters
    defaultSuffix: selectedNameFilter.index === 1 ? "json" : "csv"
    onAccepted: flow.save(selectedFile, selectedNameFilter.index)

    // Opens the dialog on a fresh name, in the format last chosen.
    function ask() {
        const suggested = flow.suggestedFile(selectedNameFilter.index).toString()
        currentFolder = suggested.substring(0, suggested.lastIndexOf("/"))
        selectedFile = suggested
        open()
    }
}
