// SPDX-License-Identifier: MIT
#include "state/view_settings.h"

#include <QMetaEnum>
#include <QSettings>

#include "state/ports_controller.h"

namespace tavrel {

namespace {

// Carries the view's settings between a QSettings store and the controller, with ViewSettings as
// the form in between. On the way in, readViewSettings checks each stored value by itself and
// keeps the default where one is missing or unusable, then applyViewSettings hands the result to
// the controller. On the way out, viewSettingsOf collects the controller's state and
// writeViewSettings stores it. Both directions share the keys below, so a changed key makes the
// value stored under the old one go unread.
const QString keyTcp = QStringLiteral("filters/tcp");
const QString keyUdp = QStringLiteral("filters/udp");
const QString keyIpV4 = QStringLiteral("filters/ipv4");
const QString keyIpV6 = QStringLiteral("filters/ipv6");
const QString keyOnlyListening = QStringLiteral("filters/onlyListening");
const QString keySortColumn = QStringLiteral("sort/column");
const QString keyAscending = QStringLiteral("sort/ascending");
const QString keyAutoRefresh = QStringLiteral("autoRefresh/seconds");
const QString keyHiddenColumns = QStringLiteral("columns/hidden");
const QString keyX = QStringLiteral("window/x");
const QString keyY = QStringLiteral("window/y");
const QString keyWidth = QStringLiteral("window/width");
const QString keyHeight = QStringLiteral("window/height");
const QString keyMaximized = QStringLiteral("window/maximized");

// The largest coordinate a window system takes; anything beyond is not a
// place a window was ever at.
constexpr int coordinateLimit = 32767;

// A setting as a bool: a bool, or the text a settings file keeps one as.
std::optional<bool> boolAt(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        // Compared by hand because QVariant::toBool would take nearly any text as true, "no"
        // included. Here other text gives nothing, and the caller's default stands.
        const QString text = value.toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
    }
    return std::nullopt;
}

std::optional<int> intAt(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    bool ok = false;
    qlonglong number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().toLongLong(&ok);
        break;
    // A missing key gives an invalid QVariant and ends up here, as a bool or a double does: ok
    // stays false, so the result is nothing.
    default:
        break;
    }
    // Compared while still 64 bits wide, so that the cast below cannot cut a number short: the
    // text "32767" passes, "32768" gives nothing. The limit holds for every number read here, the
    // refresh seconds as well as the window's place and size.
    if (!ok || number < -coordinateLimit || number > coordinateLimit)
        return std::nullopt;
    return int(number);
}

std::optional<SortColumn> columnAt(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // The column is stored by its enum name, so reordering SortColumn leaves stored settings
    // valid, while renaming a column makes its old name unknown and brings back the default order.
    const QMetaEnum columns = QMetaEnum::fromType<SortColumn>();
    bool ok = false;
    const int column = columns.keyToValue(value.toString().toLatin1().constData(), &ok);
    // keyToValue also takes "a|b" and sums the parts: only a single name counts.
    if (!ok || value.toString().contains(u'|'))
        return std::nullopt;
    return SortColumn(column);
}

// The hidden columns, kept by name; names of no column, or of one that cannot
// be hidden, are passed over.
ShownColumns columnsAt(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    QStringList names;
    if (value.typeId() == QMetaType::QStringList)
        names = value.toStringList();
    else if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        names = QStringList{value.toString()};
    const QMetaEnum columns = QMetaEnum::fromType<SortColumn>();
    QList<SortColumn> hidden;
    for (const QString& name : names) {
        bool ok = false;
        const int column = columns.keyToValue(name.toLatin1().constData(), &ok);
        if (ok && !name.contains(u'|'))
            hidden.append(SortColumn(column));
    }
    return ShownColumns::hiding(hidden);
}

QStringList columnNames(const ShownColumns& shown)
{
    QStringList names;
    for (const SortColumn column : shown.hidden())
        names.append(QString::fromLatin1(QMetaEnum::fromType<SortColumn>().valueToKey(int(column))));
    return names;
}

std::optional<QRect> geometryAt(const QSettings& settings)
{
    const auto x = intAt(settings, keyX);
    const auto y = intAt(settings, keyY);
    const auto width = intAt(settings, keyWidth);
    const auto height = intAt(settings, keyHeight);
    // All four numbers or none: with y missing or a width of 0 the whole rectangle is dropped, not
    // patched with defaults. A negative x or y is kept, since a screen left of or above the main
    // one has such coordinates.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

// What is kept of a query between runs: the filters and the sort order.
ViewQuery keptPart(ViewQuery query)
{
    // The query came by value, so clearing these two leaves the controller's own query as it is.
    query.pid.reset();
    query.text.clear();
    return query;
}

}  // namespace

ViewSettings readViewSettings(const QSettings& settings, const QList<int>& offeredIntervals)
{
    ViewSettings view;
    ViewQuery& query = view.query;
    query.showTcp = boolAt(settings, keyTcp).value_or(query.showTcp);
    query.showUdp = boolAt(settings, keyUdp).value_or(query.showUdp);
    query.showIpV4 = boolAt(settings, keyIpV4).value_or(query.showIpV4);
    query.showIpV6 = boolAt(settings, keyIpV6).value_or(query.showIpV6);
    query.onlyListening = boolAt(settings, keyOnlyListening).value_or(query.onlyListening);
    query.column = columnAt(settings, keySortColumn).value_or(query.column);
    query.ascending = boolAt(settings, keyAscending).value_or(query.ascending);
    // Only an interval on offer is taken: with 2, 5 and 10 offered, a stored 7 leaves the default.
    // The test of seconds comes first because it may be empty.
    if (const auto seconds = intAt(settings, keyAutoRefresh); seconds && offeredIntervals.contains(*seconds))
        view.autoRefreshSeconds = *seconds;
    view.columns = columnsAt(settings, keyHiddenColumns);
    view.windowGeometry = geometryAt(settings);
    view.maximized = boolAt(settings, keyMaximized).value_or(view.maximized);
    return view;
}

void writeViewSettings(QSettings& settings, const ViewSettings& view)
{
    const ViewQuery& query = view.query;
    settings.setValue(keyTcp, query.showTcp);
    settings.setValue(keyUdp, query.showUdp);
    settings.setValue(keyIpV4, query.showIpV4);
    settings.setValue(keyIpV6, query.showIpV6);
    settings.setValue(keyOnlyListening, query.onlyListening);
    settings.setValue(keySortColumn,
                      QString::fromLatin1(QMetaEnum::fromType<SortColumn>().valueToKey(int(query.column))));
    settings.setValue(keyAscending, query.ascending);
    settings.setValue(keyAutoRefresh, view.autoRefreshSeconds);
    settings.setValue(keyHiddenColumns, columnNames(view.columns));
    // The four geometry keys are written or removed together, as geometryAt needs all of them.
    // Without the removal, a rectangle stored earlier would come back at the next read.
    if (view.windowGeometry) {
        settings.setValue(keyX, view.windowGeometry->x());
        settings.setValue(keyY, view.windowGeometry->y());
        settings.setValue(keyWidth, view.windowGeometry->width());
        settings.setValue(keyHeight, view.windowGeometry->height());
    } else {
        for (const QString& key : {keyX, keyY, keyWidth, keyHeight})
            settings.remove(key);
    }
    settings.setValue(keyMaximized, view.maximized);
}

// Fills in only what the controller knows. The window's geometry and maximized state keep their
// defaults, so a caller that wants them stored has to set them before writeViewSettings.
ViewSettings viewSettingsOf(const PortsController& controller)
{
    ViewSettings view;
    view.query = keptPart(controller.viewQuery());
    view.autoRefreshSeconds = controller.autoRefreshSeconds();
    view.columns = controller.shownColumns();
    return view;
}

// Passes on the query, the refresh interval and the columns; the window's geometry and maximized
// state are left for the caller to apply. The interval and the columns are set only where they
// differ, so equal values cause no setter call, while the query is handed over each time.
void applyViewSettings(PortsController& controller, const ViewSettings& view)
{
    controller.setFiltersAndOrder(view.query);
    if (controller.autoRefreshSeconds() != view.autoRefreshSeconds)
        controller.setAutoRefreshSeconds(view.autoRefreshSeconds);
    if (!(controller.shownColumns() == view.columns))
        controller.setShownColumns(view.columns);
}

}  // namespace tavrel
