// SPDX-License-Identifier: MIT
#include "app_setup.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "frame_pacing.h"
#include "state/ports_controller.h"
#include "theme/palette.h"
#include "theme/theme_fonts.h"

Q_IMPORT_QML_PLUGIN(VeskTavrelPlugin)

namespace tavrel {

namespace {

// The Material icon font: beside the executable (a Windows installation ships
// it there), in the fonts folder of an installation made by `cmake --install`,
// else where Debian's fonts-material-design-icons-iconfont puts it.
QStringList iconFontCandidates()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder + QStringLiteral("/MaterialIcons-Regular.ttf"),
            programFolder + QStringLiteral("/" TAVREL_FONT_DIR_FROM_BIN "/MaterialIcons-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/"
                           "MaterialIcons-Regular.ttf")};
}

// The logo tile, in the sizes the window systems pick from.
QIcon windowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vesk-tavrel-%1.png").arg(size), QSize(size, size));
    return icon;
}

void loadToolkitTranslations(QGuiApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ru", "qtdeclarative_ru"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QLatin1String(name), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;  // English toolkit texts are the fallback
    }
}

// Under Wine, Qt Quick's default Direct3D 11 renderer clears the window and
// draws nothing else; OpenGL, which Wine passes to the host's, draws it all.
// Wine's own ntdll tells it apart from Windows'. A renderer chosen through
// QSG_RHI_BACKEND is left alone.
void chooseRendererUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#endif
}

}  // namespace

void setUpApplication(QGuiApplication& app)
{
    QGuiApplication::setApplicationName(QStringLiteral("Vesk Tavrel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vesk Tavrel"));
    // Every window of the program, dialogs included, shows the logo.
    QGuiApplication::setWindowIcon(windowIcon());

    // Material, dark, with the violet accent; the QML root sets the same
    // theme and accent, these make them hold before the first component too.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_ACCENT",
            QColor::fromRgba(palette::accentViolet).name().toLatin1());

    // A missing icon font leaves the glyph names as text; the window still works.
    for (const QString& path : iconFontCandidates()) {
        if (QFontDatabase::addApplicationFont(path) != -1)
            break;
    }

    QFont font = QGuiApplication::font();
    font.setFamilies(bodyFamilies());
    QGuiApplication::setFont(font);

    // Russian whatever the system language, for our texts and the toolkit's.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    loadToolkitTranslations(app);

    chooseRendererUnderWine();
    // At most 30 frames a second, with or without vsync.
    useFramePacing(&app);
}

QQuickWindow* loadWindow(QQmlApplicationEngine& engine, PortsController* controller,
                         const QVariantMap& windowProperties)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QVariantMap properties = windowProperties;
    properties.insert(QStringLiteral("controller"), QVariant::fromValue(controller));
    engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/VeskTavrel/TavrelApp.qml")));
    // Building the views kept the event loop busy; a first scan that finished
    // meanwhile goes into the window now, before its first frame, instead of
    // waiting behind that frame for the loop to hand it over.
    if (controller)
        controller->storeScanIfDone();
    const QList<QObject*> roots = engine.rootObjects();
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window)
        new FramePacer(window);
    return window;
}

namespace {

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

}  // namespace

QQuickItem* findWindowItem(QQuickWindow* window, const QString& objectName)
{
    QQuickItem* root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findItem(root, objectName);
}

void runAndLeave(QGuiApplication& app)
{
    const int code = app.exec();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace tavrel
