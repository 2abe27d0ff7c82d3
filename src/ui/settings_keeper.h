// SPDX-License-Identifier: MIT
#pragma once

// Keeps the window's remembered settings: restores them at start and writes
// them back when they change and when the program ends.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

#include "state/view_settings.h"

class QQuickWindow;
class QSettings;

namespace tavrel {

class PortsController;

class SettingsKeeper : public QObject {
    Q_OBJECT

public:
    // `settings` and `controller` must outlive the keeper.
    SettingsKeeper(QSettings& settings, PortsController& controller, QObject* parent = nullptr);

    // Puts the remembered filters, sort order and period into the controller.
    void restoreController();
    // The window's remembered place, fitted to these screens (window_place.h),
    // as initial properties of the root window (x, y, width, height,
    // visibility); no place when none was remembered or there is no screen.
    QVariantMap windowProperties(const QList<QRect>& screens) const;
    // Follows the window's place and writes everything once more when the
    // application is about to quit. The shown window's frame is kept on the
    // screens too, once it is known.
    void watch(QQuickWindow* window);
    // Writes the settings now, if anything changed since they were last written.
    void save();

private:
    void noteWindow();
    void keepFrameOnScreens();

    QSettings& m_settings;
    PortsController& m_controller;
    QPointer<QQuickWindow> m_window;
    ViewSettings m_stored;
    std::optional<QRect> m_normalGeometry;
    bool m_maximized = false;
};

}  // namespace tavrel
