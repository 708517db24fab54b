#pragma once

#include "log/TavroLoggerModifier.h"
#include "panels/TavroPanelService.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class GainViewModel;
class TavroLogger;

// The application's side of the window: the start-up log lines, the question
// before closing while exports run, and the help menu's commands.
class AppDelegate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(
        bool isPresentedCloseQuestion READ isPresentedCloseQuestion NOTIFY isPresentedCloseQuestionChanged)
    // The log viewer, shown while the window's view model asks for it.
    Q_PROPERTY(TavroLoggerModifier* logViewer READ logViewer CONSTANT)
    // The window's open, save and folder panels (shown by its TavroPanelHost).
    Q_PROPERTY(TavroPanelService* panelService READ panelService CONSTANT)

public:
    // Capitalised, as QML reads enum keys.
    enum class CloseAnswer { StopAndClose, KeepExporting };
    Q_ENUM(CloseAnswer)
    using CloseQuestion = std::function<CloseAnswer()>;

    // What tests replace: how web pages are opened (folders are shown through
    // the shared TavroWorkspace).
    struct Services {
        std::function<void(const QUrl&)> openURL; // default: the desktop's browser
    };

    static constexpr const char* userGuidePath = "/loudrix/user-guide";

    // `viewModel` is the window's: whether closing needs the question is whether
    // it has exports waiting or running, and "Stop & Close" stops them. Without
    // one, the window always closes.
    explicit AppDelegate(GainViewModel* viewModel, QObject* parent = nullptr);
    AppDelegate(GainViewModel* viewModel, Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    GainViewModel* viewModel() const { return m_viewModel; }

    // Three info lines: "App started at:<date>", "<system name>:<system version>",
    // "<app name>:<version> (<build>)".
    static void logStartup(TavroLogger& logger, const QVariantMap& bundleInfo);

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // True when the window may close. While exports wait or run, `ask` decides:
    // "Stop & Close" stops them all (no tool left running, no partial file) first.
    bool confirmWindowClose(const CloseQuestion& ask);

    // The window's closing handler: true when it may close now, else the close
    // question is presented and answerCloseQuestion() decides.
    Q_INVOKABLE bool windowShouldClose();
    Q_INVOKABLE void answerCloseQuestion(AppDelegate::CloseAnswer answer);
    // The window is closing: nothing it started may outlive it.
    Q_INVOKABLE void windowWillClose();
    bool isPresentedCloseQuestion() const { return m_isPresentedCloseQuestion; }

    TavroLoggerModifier* logViewer() const { return m_logViewer; }
    TavroPanelService* panelService() const { return m_panelService; }
    static QUrl userGuideURL();
    Q_INVOKABLE void openUserGuide();
    // Shows the log folder in the file manager; nothing when there is none.
    Q_INVOKABLE void revealLogFolder();

Q_SIGNALS:
    void isPresentedCloseQuestionChanged();
    // "Stop & Close" was chosen and the exports are stopped: close the window.
    void closeApproved();

private:
    bool needsCloseQuestion() const;
    bool closeAnswered(CloseAnswer answer);
    void setIsPresentedCloseQuestion(bool presented);

    QPointer<GainViewModel> m_viewModel;
    Services m_services;
    TavroPanelService* m_panelService;
    TavroLoggerModifier* m_logViewer;
    bool m_isPresentedCloseQuestion = false;
    bool m_closeApproved = false;
};
