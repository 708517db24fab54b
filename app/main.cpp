#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(GainPlugin)
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    // Names first: the settings file, the data folder and the log folder derive from them.
    QGuiApplication::setOrganizationName(QStringLiteral("Tavro"));
    QGuiApplication::setApplicationName(QStringLiteral("Vezuda"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vezuda"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VEZUDA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tavro.Vezuda"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Gain/Main.qml")));
    return app.exec();
}
