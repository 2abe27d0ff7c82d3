// SPDX-License-Identifier: MIT
#pragma once

// The widths of the table's ten columns for a given width, the same rule for
// the header and the rows. Wide enough, the fixed columns keep their natural
// widths and the three flexible ones (local address, remote endpoint,
// process) share the rest 3 : 3 : 4. Narrower, the fixed columns give way down
// to what their widest content needs while the flexible ones keep a minimum;
// narrower still, the flexible ones give up their minimum too. The columns
// never take more than the width they are given, so nothing overlaps.
//
// Columns the user hid are 0 wide. Where even that leaves the local address
// too narrow to read (the details panel open beside a small window), columns
// of little use at a glance step aside, the remote endpoint first, then the
// three traffic columns, then the state: their width goes 0 and the others
// share the room. The panel still shows them all for the selected row.

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <bitset>

namespace tavrel {

// In table order, numbered as the sort columns: protocol, port, local address,
// remote endpoint, state, pid, process, received, sent, rate.
inline constexpr std::size_t tableColumnCount = 10;
using ColumnWidths = std::array<double, tableColumnCount>;
// The columns left out, by number.
using ColumnMask = std::bitset<tableColumnCount>;

enum class ColumnStrip { rows, header };

// What steps aside, in order, as the width shrinks.
enum class StepAside { none, remote, remoteTraffic, remoteTrafficState };

ColumnMask stepAsideMask(StepAside step);

// The widths with the columns of `omitted` 0 wide.
ColumnWidths tableColumnWidths(double width, ColumnStrip strip, ColumnMask omitted = {});
// How far columns step aside in a strip `width` wide with `hidden` hidden:
// the least that keeps the local address readable in the rows. The header
// and the rows share one width, so they show the same columns.
StepAside stepAsideFor(double width, ColumnMask hidden = {});
// The widths the table uses: the hidden columns and those that stepped aside 0.
ColumnWidths shownColumnWidths(double width, ColumnStrip strip, ColumnMask hidden = {});

// The same widths for QML, as a list of ten numbers; `hidden` is the
// controller's list of hidden column numbers.
class TableColumns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantList rowWidths(qreal width, const QList<int>& hidden = {}) const;
    Q_INVOKABLE QVariantList headerWidths(qreal width, const QList<int>& hidden = {}) const;
};

}  // namespace tavrel
