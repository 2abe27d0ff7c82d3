// SPDX-License-Identifier: MIT
// tavrel-screenshot: opens the program's window, with this machine's scan or a
// fixed set of sockets, waits until the scan has landed and the entrance
// animations are over, and saves the window as a PNG. It also times the start
// for the start-up benchmark and can press "Выход" to check that the program
// ends while a scan still runs.

#include <QCommandLineParser>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "fixed_scanner.h"
#include "services/port_scanner.h"
#include "state/ports_controller.h"
#include "ui/app_setup.h"

using namespace tavrel;

namespace {

// The peak resident memory in KiB; -1 where the system does not tell it this way.
long peakRssKiB()
{
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return -1;
#endif
}

// The CPU the process has used so far, every thread's, in milliseconds; -1
// where the system does not tell it this way. Unlike the wall clock, it hardly
// moves when other work shares the machine.
long cpuMs()
{
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 + usage.ru_stime.tv_sec * 1000
        + usage.ru_stime.tv_usec / 1000;
#else
    return -1;
#endif
}

void fail(const QString& message)
{
    std::fprintf(stderr, "tavrel-screenshot: %s\n", qPrintable(message));
    std::fflush(stderr);
    std::_Exit(2);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The stages of the start, for --startup-figures; printed only there.
    QList<std::pair<const char*, qint64>> marks;
    auto mark = [&marks](const char* stage) { marks.append({stage, QDateTime::currentMSecsSinceEpoch()}); };
    QGuiApplication app(argc, argv);
    mark("application");
    setUpApplication(app);
    mark("set_up");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves the program's window as a PNG."));
    parser.addHelpOption();
    const QCommandLineOption fixedOption(QStringLiteral("fixed"), QStringLiteral("Show the fixed sockets instead of this machine's."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file"));
    const QCommandLineOption selectOption(QStringLiteral("select"), QStringLiteral("Select visible row N (from 0)."), QStringLiteral("N"));
    const QCommandLineOption dialogOption(QStringLiteral("dialog"), QStringLiteral("Open the terminate dialog for the selection."));
    const QCommandLineOption closeDialogOption(QStringLiteral("close-dialog"), QStringLiteral("Open the close-connection dialog for the selection."));
    const QCommandLineOption onlyProcessOption(QStringLiteral("only-process"), QStringLiteral("Limit the list to the selection's process."));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1360x820"));
    const QCommandLineOption settleOption(QStringLiteral("settle"), QStringLiteral("Milliseconds to wait after the scan lands."), QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption scanDelayOption(QStringLiteral("scan-delay"), QStringLiteral("Hold each fixed scan back (ms)."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption failOption(QStringLiteral("fail"), QStringLiteral("Let every fixed scan fail with this message."), QStringLiteral("text"));
    const QCommandLineOption notifyOption(QStringLiteral("notify"), QStringLiteral("Show this notification before the picture."), QStringLiteral("text"));
    const QCommandLineOption hoverOption(QStringLiteral("hover"), QStringLiteral("Rest the pointer on the item with this object name."), QStringLiteral("name"));
    const QCommandLineOption focusOption(QStringLiteral("focus"), QStringLiteral("Give the keyboard, as Tab does, to the item with this object name."), QStringLiteral("name"));
    const QCommandLineOption autoRefreshOption(QStringLiteral("auto-refresh"), QStringLiteral("Turn auto-refresh on with this period (s) once the scan lands."), QStringLiteral("seconds"));
    const QCommandLineOption pressExitOption(QStringLiteral("press-exit"), QStringLiteral("Click \"Выход\" once the window shows; no picture."));
    const QCommandLineOption timingOption(QStringLiteral("startup-figures"), QStringLiteral("Print the wall clock at the first frame showing the first scan, and the peak memory; then quit."));
    parser.addOptions({fixedOption, outOption, selectOption, dialogOption, closeDialogOption, onlyProcessOption, sizeOption, settleOption,
                       scanDelayOption, failOption, notifyOption, hoverOption, focusOption, autoRefreshOption, pressExitOption, timingOption});
    parser.process(app);

    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0)
        fail(QStringLiteral("--size wants WxH"));
    if (!parser.isSet(outOption) && !parser.isSet(pressExitOption) && !parser.isSet(timingOption))
        fail(QStringLiteral("--out is required"));

    std::unique_ptr<Scanner> scanner;
    if (parser.isSet(fixedOption))
        scanner = std::make_unique<tools::FixedScanner>(
            std::chrono::milliseconds(parser.value(scanDelayOption).toLongLong()),
            parser.isSet(failOption) ? std::optional<QString>(parser.value(failOption)) : std::nullopt);
    else
        scanner = std::make_unique<PortScanner>();
    PortsController controller(std::move(scanner));
    mark("scan_started");

    QQmlApplicationEngine engine;
    QQuickWindow* window = loadWindow(engine, &controller);
    if (!window)
        fail(QStringLiteral("the window did not load"));
    mark("window_loaded");
    window->resize(size[0].toInt(), size[1].toInt());
    // The display's pointer starts wherever the server put it, often over the
    // table; park it in the screen's far corner so no row shows a stray hover.
    if (QScreen* screen = window->screen())
        QCursor::setPos(screen, screen->geometry().bottomRight());
    // A desktop makes a newly shown window the active one, and the breathing
    // glow moves only in the active window; a bare X server leaves that to us.
    window->requestActivate();

    if (parser.isSet(pressExitOption)) {
        // Pressed as a user would, while the first scan is still running.
        QTimer::singleShot(0, window, [window] {
            if (!QTest::qWaitForWindowExposed(window))
                fail(QStringLiteral("the window was not shown"));
            QQuickItem* button = findWindowItem(window, QStringLiteral("exitButton"));
            if (!button)
                fail(QStringLiteral("no exit button"));
            QTest::qWait(600);  // the header's entrance
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        });
        runAndLeave(app);
    }

    if (parser.isSet(timingOption)) {
        // The first frame swapped after a scene sync that followed the first
        // successful scan: that frame shows the scan. Sync and swap may run on
        // the render thread.
        auto stored = std::make_shared<std::atomic<bool>>(false);
        auto synced = std::make_shared<std::atomic<bool>>(false);
        auto entries = std::make_shared<std::atomic<qlonglong>>(0);
        // Written on the event loop before the first frame that can read
        // them; the render thread reads them after `synced`.
        auto shownAt = std::make_shared<std::atomic<qint64>>(0);
        auto storedAt = std::make_shared<std::atomic<qint64>>(0);
        auto noteStored = [&controller, stored, entries, storedAt] {
            if (!controller.lastUpdated() || stored->load())
                return;
            entries->store(controller.allEntries().size());
            storedAt->store(QDateTime::currentMSecsSinceEpoch());
            stored->store(true);
        };
        QObject::connect(&controller, &PortsController::changed, window, noteStored);
        // The window stores a scan already done while it was built.
        noteStored();
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [stored, synced] {
            if (stored->load())
                synced->store(true);
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [marks, synced, entries, shownAt, storedAt] {
            if (!shownAt->load())
                shownAt->store(QDateTime::currentMSecsSinceEpoch());
            if (!synced->load())
                return;
            for (const auto& [stage, at] : marks)
                std::printf("mark %s %lld\n", stage, at);
            std::printf("mark first_frame %lld\nmark scan_stored %lld\n", shownAt->load(), storedAt->load());
            std::printf("first_frame_epoch_ms %lld\npeak_rss_kib %ld\ncpu_ms %ld\nentries %lld\n",
                        QDateTime::currentMSecsSinceEpoch(), peakRssKiB(), cpuMs(), entries->load());
            std::fflush(stdout);
            std::_Exit(0);
        }, Qt::DirectConnection);
        runAndLeave(app);
    }

    const QString out = parser.value(outOption);
    const int settle = parser.value(settleOption).toInt();
    const std::optional<int> selectRow = parser.isSet(selectOption)
        ? std::optional<int>(parser.value(selectOption).toInt())
        : std::nullopt;
    const bool openDialog = parser.isSet(dialogOption);
    const bool openCloseDialog = parser.isSet(closeDialogOption);
    const bool onlyProcess = parser.isSet(onlyProcessOption);
    const QString notification = parser.value(notifyOption);
    const QString hoverName = parser.value(hoverOption);
    const QString focusName = parser.value(focusOption);
    const int autoRefresh = parser.value(autoRefreshOption).toInt();

    auto shoot = [window, out] {
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(out))
            fail(QStringLiteral("could not save ") + out);
        std::printf("%s %dx%d\n", qPrintable(out), image.width(), image.height());
        QCoreApplication::exit(0);
    };

    auto landed = std::make_shared<bool>(false);
    auto whenLanded = [&, landed] {
        if (*landed || controller.loading() || (!controller.lastUpdated() && !controller.hasError()))
            return;
        *landed = true;
        int wait = settle;
        if (autoRefresh > 0)
            controller.setAutoRefreshSeconds(autoRefresh);
        if (selectRow) {
            if (*selectRow < 0 || *selectRow >= controller.visibleEntries().size())
                fail(QStringLiteral("--select: no such visible row"));
            controller.select(controller.visibleEntries().at(*selectRow));
            wait += 400;
        }
        if (onlyProcess) {
            const PortEntryPtr entry = controller.selected();
            if (!entry)
                fail(QStringLiteral("--only-process needs --select"));
            controller.setProcessFilter(entry->pid, entry->processName);
        }
        if (openDialog || openCloseDialog) {
            if (!controller.selected())
                fail(QStringLiteral("--dialog and --close-dialog need --select"));
            QQuickItem* page = findWindowItem(window, QStringLiteral("homePage"));
            if (!page)
                fail(QStringLiteral("no home page"));
            QVariant asked;
            QMetaObject::invokeMethod(page, openDialog ? "terminateSelected" : "closeSelectedConnection",
                                      Q_RETURN_ARG(QVariant, asked));
            if (!asked.toBool())
                fail(QStringLiteral("the selection cannot be asked about"));
            wait += 400;
        }
        if (!notification.isEmpty()) {
            QQuickItem* toasts = findWindowItem(window, QStringLiteral("toasts"));
            if (!toasts)
                fail(QStringLiteral("no notification host"));
            QMetaObject::invokeMethod(toasts, "show", Q_ARG(QVariant, QVariant(notification)));
            wait = std::max(wait, 400);
        }
        if (!hoverName.isEmpty()) {
            QQuickItem* target = findWindowItem(window, hoverName);
            if (!target)
                fail(QStringLiteral("no item named ") + hoverName);
            QTimer::singleShot(wait / 2, window, [window, target] {
                const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
                QTest::mouseMove(window, centre.toPoint());
            });
        }
        if (!focusName.isEmpty()) {
            QQuickItem* target = findWindowItem(window, focusName);
            if (!target)
                fail(QStringLiteral("no item named ") + focusName);
            // After the header's and the filter bar's entrance, which take no keys.
            wait = std::max(wait, 900);
            QTimer::singleShot(wait / 2, window, [target] { target->forceActiveFocus(Qt::TabFocusReason); });
        }
        QTimer::singleShot(wait, window, shoot);
    };
    QObject::connect(&controller, &PortsController::changed, window, whenLanded);
    // The window stores a scan already done while it was built; the views
    // take their first steps on the event loop.
    QTimer::singleShot(0, window, whenLanded);

    runAndLeave(app);
}
