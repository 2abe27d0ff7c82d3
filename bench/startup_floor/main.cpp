// SPDX-License-Identifier: MIT
// startup_floor: the floor of the start-up benchmark. A bare Qt Quick Controls
// window in the program's style (Material, dark) with one glow, its QML
// compiled ahead of time as the program's is; prints the wall clock at its
// first swapped frame and the peak memory, then quits. bench/startup.sh times
// it from the process start exactly as it times the program, run for run.

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const qint64 applicationAt = QDateTime::currentMSecsSinceEpoch();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/StartupFloor/startup_floor/Floor.qml")));
    const QList<QObject*> roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window) {
        std::fputs("startup_floor: the window did not load\n", stderr);
        return 2;
    }
    const qint64 loadedAt = QDateTime::currentMSecsSinceEpoch();
    // Swapped on the render thread where there is one; print from there.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [applicationAt, loadedAt] {
        long peakRss = -1;
        long cpu = -1;
#if defined(Q_OS_UNIX)
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        peakRss = usage.ru_maxrss;
        cpu = usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 + usage.ru_stime.tv_sec * 1000
            + usage.ru_stime.tv_usec / 1000;
#endif
        std::printf("mark application %lld\nmark window_loaded %lld\n", applicationAt, loadedAt);
        std::printf("first_frame_epoch_ms %lld\npeak_rss_kib %ld\ncpu_ms %ld\n", QDateTime::currentMSecsSinceEpoch(), peakRss, cpu);
        std::fflush(stdout);
        std::_Exit(0);
    }, Qt::DirectConnection);
    return app.exec();
}
