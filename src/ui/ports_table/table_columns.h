// SPDX-License-Identifier: MIT
#pragma once

// The widths of the table's seven columns for a given width, the same rule
// for the header and the rows. Wide enough, the fixed columns keep their
// natural widths and the three flexible ones (local address, remote endpoint,
// process) share the rest 3 : 3 : 4. Narrower, the fixed columns give way down
// to what their widest content needs while the flexible ones keep a minimum;
// narrower still, the flexible ones give up their minimum too. The columns
// never take more than the width they are given, so nothing overlaps.

#include <QVariantList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tavrel {

// Protocol, port, local address, remote endpoint, state, pid, process.
using ColumnWidths = std::array<double, 7>;

enum class ColumnStrip { rows, header };

ColumnWidths tableColumnWidths(double width, ColumnStrip strip);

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
