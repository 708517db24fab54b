/*
 * Implements the window's application side: three start-up log lines, whether a close must first
 * ask about running exports, and the help commands. Closing can happen in two ways.
 * confirmWindowClose() asks at once through a callback. windowShouldClose() instead raises
 * isPresentedCloseQuestion, and answerCloseQuestion() later records the approval and emits
 * closeApproved. Both ways use closeAnswered(), which stops the view model's work only on
 * StopAndClose.
 */
#include "AppDelegate.h"

#include "BundleInfo.h"
#include "GainViewModel.h"
#include "TavroAppInfo.h"
#include "TavroDateText.h"
#include "TavroLogger.h"
#include "log/TavroLoggerModifier.h"
#include "panels/TavroWorkspace.h"

#include <QDateTime>
#include <QDesktopServices>

AppDelegate::AppDelegate(GainViewModel* viewModel, QObject* parent)
    : AppDelegate(viewModel, Services{}, parent)
{
}

// The one-argument constructor passes an empty Services, so openURL is filled below with
// QDesktopServices unless a caller supplies its own.
AppDelegate::AppDelegate(GainViewModel* viewModel, Services services, QObject* parent)
    : QObject(parent), m_viewModel(viewModel), m_services(std::move(services)),
      m_panelService(new TavroPanelService(TavroBookmarkPlatform::fileSystem(), this)),
      m_logViewer(new TavroLoggerModifier(this))
{
    TavroLogViewerModel::Services viewer;
    viewer.panels = m_panelService;
    m_logViewer->setServices(viewer);
    if (!m_services.openURL)
        m_services.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::logStartup(TavroLogger& logger, const QVariantMap& bundleInfo)
{
    logger.info(QStringLiteral("App started at:") +
                TavroDateText::mediumDateTime(QDateTime::currentDateTime()));
    logger.info(TavroAppInfo::osMarketingName() + QLatin1Char(':') + TavroAppInfo::osVersionString());
    logger.info(TavroAppInfo::appDisplayName(bundleInfo) + QLatin1Char(':') +
                TavroAppInfo::appVersionAndBuild(bundleInfo));
}

bool AppDelegate::needsCloseQuestion() const
{
    // m_viewModel is a QPointer, so a view model already deleted reads as null here and the window
    // closes without asking.
    return m_viewModel && m_viewModel->isProcessing();
}

bool AppDelegate::closeAnswered(CloseAnswer answer)
{
    if (answer != CloseAnswer::StopAndClose)
        return false;
    if (m_viewModel)
        m_viewModel->shutdown();
    return true;
}

bool AppDelegate::confirmWindowClose(const CloseQuestion& ask)
{
    return !needsCloseQuestion() || closeAnswered(ask());
}

bool AppDelegate::windowShouldClose()
{
    // Only answerCloseQuestion() sets m_closeApproved, so after StopAndClose the window's next
    // close request passes without presenting the question again.
    if (m_closeApproved || !needsCloseQuestion())
        return true;
    setIsPresentedCloseQuestion(true);
    return false;
}

void AppDelegate::windowWillClose()
{
    if (m_viewModel)
        m_viewModel->shutdown();
}

void AppDelegate::answerCloseQuestion(CloseAnswer answer)
{
    // An answer with no question presented is ignored, so closeApproved is emitted at most once
    // for each question shown.
    if (!m_isPresentedCloseQuestion)
        return;
    setIsPresentedCloseQuestion(false);
    if (!closeAnswered(answer))
        return;
    m_closeApproved = true;
    Q_EMIT closeApproved();
}

void AppDelegate::setIsPresentedCloseQuestion(bool presented)
{
    if (presented == m_isPresentedCloseQuestion)
        return;
    m_isPresentedCloseQuestion = presented;
    Q_EMIT isPresentedCloseQuestionChanged();
}

QUrl AppDelegate::userGuideURL()
{
    return QUrl(BundleInfo::website() + QLatin1String(userGuidePath));
}

void AppDelegate::openUserGuide()
{
    m_services.openURL(userGuideURL());
}

void AppDelegate::revealLogFolder()
{
    if (const auto folder = TavroLogger::shared().logDirectory())
        TavroWorkspace::shared().activateFileViewerSelectingURLs({*folder});
}
