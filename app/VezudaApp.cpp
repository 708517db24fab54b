#include "VezudaApp.h"

#include "BundleInfo.h"
#include "TavroAppInfo.h"
#include "TavroLogger.h"
#include "kept/TavroPartialFileLedger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>

void VezudaApp::nameApplication(const QVariantMap& bundleInfo)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tavro"));
    QCoreApplication::setApplicationName(bundleInfo.value(QStringLiteral("CFBundleName")).toString());
    QGuiApplication::setApplicationDisplayName(TavroAppInfo::appDisplayName(bundleInfo));
    QCoreApplication::setApplicationVersion(TavroAppInfo::appVersion(bundleInfo));
    QGuiApplication::setDesktopFileName(QLatin1String(applicationID));
}

VezudaApp::VezudaApp(QObject* parent) : VezudaApp(Services{}, parent) {}

VezudaApp::VezudaApp(Services services, QObject* parent) : QObject(parent)
{
    const QVariantMap info = BundleInfo::main();
    nameApplication(info);
    // The log file is named by the moment the logger is first used: the launch.
    TavroLogger& logger = TavroLogger::shared();
    m_gainVM = new GainViewModel(std::move(services.viewModel), this);
    m_appDelegate = new AppDelegate(m_gainVM, std::move(services.delegate), this);
    QQmlEngine::setObjectOwnership(m_gainVM, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_appDelegate, QQmlEngine::CppOwnership);
    // What an earlier run of the application left half-written when it crashed or was killed.
    m_gainVM->partialFiles()->removeLeftovers();
    m_gainVM->recentFiles()->removeMissing();
    AppDelegate::logStartup(logger, info);

    // The window's flag is the viewer's own.
    m_gainVM->setLogPresenter(m_appDelegate->logViewer());
    // However the application ends, no tool outlives it and no partial file stays.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, m_gainVM, &GainViewModel::shutdown);
}

VezudaApp::~VezudaApp()
{
    m_gainVM->shutdown();
}

QVariantMap VezudaApp::windowProperties() const
{
    return {{QStringLiteral("gainVM"), QVariant::fromValue(m_gainVM)},
            {QStringLiteral("appDelegate"), QVariant::fromValue(m_appDelegate)}};
}

bool VezudaApp::loadWindow(QQmlApplicationEngine& engine) const
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties(windowProperties());
    engine.load(QUrl(QStringLiteral("qrc:/Gain/Main.qml")));
    return !engine.rootObjects().isEmpty();
}
