// SPDX-License-Identifier: MIT
#include "state/view_settings.h"

#include <QMetaEnum>
#include <QSettings>

#include "state/ports_controller.h"

namespace tavrel {

namespace {

const QString keyTcp = QStringLiteral("filters/tcp");
const QString keyUdp = QStringLiteral("filters/udp");
const QString keyIpV4 = QStringLiteral("filters/ipv4");
const QString keyIpV6 = QStringLiteral("filters/ipv6");
const QString keyOnlyListening = QStringLiteral("filters/onlyListening");
const QString keySortColumn = QStringLiteral("sort/column");
const QString keyAscending = QStringLiteral("sort/ascending");
const QString keyAutoRefresh = QStringLiteral("autoRefresh/seconds");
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
    default:
        break;
    }
    if (!ok || number < -coordinateLimit || number > coordinateLimit)
        return std::nullopt;
    return int(number);
}

std::optional<SortColumn> columnAt(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QMetaEnum columns = QMetaEnum::fromType<SortColumn>();
    bool ok = false;
    const int column = columns.keyToValue(value.toString().toLatin1().constData(), &ok);
    // keyToValue also takes "a|b" and sums the parts: only a single name counts.
    if (!ok || value.toString().contains(u'|'))
        return std::nullopt;
    return SortColumn(column);
}

std::optional<QRect> geometryAt(const QSettings& settings)
{
    const auto x = intAt(settings, keyX);
    const auto y = intAt(settings, keyY);
    const auto width = intAt(settings, keyWidth);
    const auto height = intAt(settings, keyHeight);
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

}  // namespace

ViewSettings readViewSettings(const QSettings& settings, const QList<int>& offeredIntervals)
{
    ViewSettings view;
    view.showTcp = boolAt(settings, keyTcp).value_or(view.showTcp);
    view.showUdp = boolAt(settings, keyUdp).value_or(view.showUdp);
    view.showIpV4 = boolAt(settings, keyIpV4).value_or(view.showIpV4);
    view.showIpV6 = boolAt(settings, keyIpV6).value_or(view.showIpV6);
    view.onlyListening = boolAt(settings, keyOnlyListening).value_or(view.onlyListening);
    view.sortColumn = columnAt(settings, keySortColumn).value_or(view.sortColumn);
    view.ascending = boolAt(settings, keyAscending).value_or(view.ascending);
    if (const auto seconds = intAt(settings, keyAutoRefresh); seconds && offeredIntervals.contains(*seconds))
        view.autoRefreshSeconds = *seconds;
    view.windowGeometry = geometryAt(settings);
    view.maximized = boolAt(settings, keyMaximized).value_or(view.maximized);
    return view;
}

void writeViewSettings(QSettings& settings, const ViewSettings& view)
{
    settings.setValue(keyTcp, view.showTcp);
    settings.setValue(keyUdp, view.showUdp);
    settings.setValue(keyIpV4, view.showIpV4);
    settings.setValue(keyIpV6, view.showIpV6);
    settings.setValue(keyOnlyListening, view.onlyListening);
    settings.setValue(keySortColumn,
                      QString::fromLatin1(QMetaEnum::fromType<SortColumn>().valueToKey(int(view.sortColumn))));
    settings.setValue(keyAscending, view.ascending);
    settings.setValue(keyAutoRefresh, view.autoRefreshSeconds);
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

ViewSettings viewSettingsOf(const PortsController& controller)
{
    ViewSettings view;
    view.showTcp = controller.showTcp();
    view.showUdp = controller.showUdp();
    view.showIpV4 = controller.showIpV4();
    view.showIpV6 = controller.showIpV6();
    view.onlyListening = controller.onlyListening();
    view.sortColumn = controller.sortColumn();
    view.ascending = controller.ascending();
    view.autoRefreshSeconds = controller.autoRefreshSeconds();
    return view;
}

void applyViewSettings(PortsController& controller, const ViewSettings& view)
{
    controller.toggleProtocol(view.showTcp, view.showUdp);
    controller.toggleFamily(view.showIpV4, view.showIpV6);
    controller.setOnlyListening(view.onlyListening);
    // sortBy takes a new column ascending and reverses the current one.
    if (controller.sortColumn() != view.sortColumn)
        controller.sortBy(view.sortColumn);
    if (controller.ascending() != view.ascending)
        controller.sortBy(view.sortColumn);
    if (controller.autoRefreshSeconds() != view.autoRefreshSeconds)
        controller.setAutoRefreshSeconds(view.autoRefreshSeconds);
}

}  // namespace tavrel
