#include "VezudaApp.h"
#include "panels/TavroPanelDialogs.h"
#include "style/TavroDesktopPalette.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

int main(int argc, char* argv[])
{
    // A QApplication, for QFileDialog: the desktop's own file dialog where its
    // platform theme gives one, Qt's full widget dialog elsewhere.
    QApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    VezudaApp vezuda;
    TavroPanelDialogs dialogs(vezuda.appDelegate()->panelService());
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    if (!vezuda.loadWindow(engine))
        return 1;
    // One palette for everything: the controls take the desktop's too.
    TavroDesktopPalette::adopt();
    return app.exec();
}
