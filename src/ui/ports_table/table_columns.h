// SPDX-License-Identifier: MIT
#pragma once

// The widths of the table's seven columns for a given width, the same rule
// for the header and the rows. Wide enough, the fixed columns keep their
// natural widths and the three flexible ones (local address, remote endpoint,
// process) share the rest 3 : 3 : 4. Narrower, the fixed columns give way down
// to what their widest content needs while the flexible ones keep a minimum;
// narrower still, the flexible ones give up their minimum too. The columns
// never take more than the width they are given, so nothing overlaps.
//
// Where even that leaves the local address too narrow to read (the details
// panel open beside a small window), columns of little use at a glance step
// aside, the remote endpoint first, then the state: their width goes 0 and the
// others share the room. The panel still shows both for the selected row.

#include <QVariantList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tavrel {

// Protocol, port, local address, remote endpoint, state, pid, process.
using ColumnWidths = std::array<double, 7>;

enum class ColumnStrip { rows, header };

// Which columns are shown: all, all but the remote endpoint, or neither the
// remote endpoint nor the state.
enum class ColumnSet { all, noRemote, noRemoteNoState };

// The widths of the columns of `set`, those not in it 0.
ColumnWidths tableColumnWidths(double width, ColumnStrip strip, ColumnSet set = ColumnSet::all);
// The set a strip `width` wide shows: the fullest one that keeps the local
// address readable in the rows. The header and the rows share one width,
// so they show the same columns.
ColumnSet columnSetFor(double width);
// The widths the table uses: those of the set for `width`.
ColumnWidths shownColumnWidths(double width, ColumnStrip strip);

// The same widths for QML, as a list of seven numbers.
class TableColumns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantList rowWidths(qreal width) const;
    Q_INVOKABLE QVariantList headerWidths(qreal width) const;
};

}  // namespace tavrel
