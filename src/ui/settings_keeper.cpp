// SPDX-License-Identifier: MIT
#include "settings_keeper.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QWindow>

#include "home_page/home_texts.h"
#include "state/ports_controller.h"
#include "window_place.h"

namespace tavrel {

namespace {

QList<int> offeredIntervals()
{
    QList<int> seconds;
    for (const IntervalChoice& choice : intervalChoices())
        seconds.append(choice.seconds);
    return seconds;
}

}  // namespace

SettingsKeeper::SettingsKeeper(QSettings& settings, PortsController& controller, QObject* parent)
    : QObject(parent), m_settings(settings), m_controller(controller)
{
    m_stored = readViewSettings(m_settings, offeredIntervals());
    m_normalGeometry = m_stored.windowGeometry;
    m_maximized = m_stored.maximized;
}

void SettingsKeeper::restoreController()
{
    applyViewSettings(m_controller, m_stored);
    connect(&m_controller, &PortsController::changed, this, &SettingsKeeper::save);
}

QVariantMap SettingsKeeper::windowProperties(const QList<QRect>& screens) const
{
    QVariantMap properties;
    // A size below the window's minimum is raised to it by the window itself.
    if (const std::optional<QRect> place =
            m_stored.windowGeometry ? fitToScreens(*m_stored.windowGeometry, screens) : std::nullopt) {
        properties.insert(QStringLiteral("x"), place->x());
        properties.insert(QStringLiteral("y"), place->y());
        properties.insert(QStringLiteral("width"), place->width());
        properties.insert(QStringLiteral("height"), place->height());
    }
    if (m_stored.maximized)
        properties.insert(QStringLiteral("visibility"), int(QWindow::Maximized));
    return properties;
}

void SettingsKeeper::watch(QQuickWindow* window)
{
    m_window = window;
    if (!window)
        return;
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &SettingsKeeper::noteWindow);
    connect(window, &QWindow::windowStateChanged, this, &SettingsKeeper::noteWindow);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        save();
        m_settings.sync();
    });
    // Windows knows the frame as soon as the window is shown; a window
    // manager may tell it only by the first frame drawn.
    keepFrameOnScreens();
    connect(window, &QQuickWindow::frameSwapped, this, &SettingsKeeper::keepFrameOnScreens,
            Qt::ConnectionType(Qt::AutoConnection | Qt::SingleShotConnection));
    noteWindow();
}

void SettingsKeeper::keepFrameOnScreens()
{
    // The place was fitted by the window's inside; its title bar may then
    // reach past the screen's edge, out of the user's reach.
    if (!m_window || !m_window->isVisible() || m_window->windowStates() != Qt::WindowNoState)
        return;
    const QMargins frame = m_window->frameMargins();
    if (frame.isNull())
        return;
    const std::optional<QRect> placed = fitFramedToScreens(m_window->geometry(), frame, availableScreenAreas());
    if (placed && *placed != m_window->geometry())
        m_window->setGeometry(*placed);
}

void SettingsKeeper::noteWindow()
{
    if (!m_window || !m_window->isVisible())
        return;
    const Qt::WindowStates states = m_window->windowStates();
    if (states & Qt::WindowMinimized)
        return;
    m_maximized = states & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // The place to come back to is the one the window had before it was
    // maximized.
    if (states == Qt::WindowNoState)
        m_normalGeometry = m_window->geometry();
}

void SettingsKeeper::save()
{
    noteWindow();
    ViewSettings now = viewSettingsOf(m_controller);
    now.windowGeometry = m_normalGeometry;
    now.maximized = m_maximized;
    if (now == m_stored)
        return;
    writeViewSettings(m_settings, now);
    m_stored = now;
}

}  // namespace tavrel
