/*
 * View model for the one project open in a window, offering new, open, save, save as and
 * recent-file commands, a save prompt, an alert and a progress sheet. Replacing the project goes
 * through confirmUnsavedChanges, which either runs the action at once or parks it in the prompt's
 * handler. Loading and saving are coroutines that re-check a QPointer to themselves after every
 * await, since the view model may be destroyed meanwhile. m_isLoading blocks new, open and a
 * second load while one runs. m_closeWithoutSaving carries a "no" from the close prompt to the
 * next confirmClose call.
 */
#include "TavroProjectVM.h"

#include "TavroError.h"
#include "TavroLogger.h"
#include "TavroPaths.h"
#include "project/TavroProjectFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// Shows the share loaded and answers whether the user cancelled.
QCoro::Task<bool> reportLoadProgress(QPointer<TavroProgressVM> progress, std::shared_ptr<bool> cancelled,
                                     float value)
{
    // Returns the flag as it is now, so a cancel pressed on the sheet is seen at the next report.
    if (progress)
        progress->update(value);
    co_return *cancelled;
}

QString fileName(const QUrl& url)
{
    return TavroPaths::deletingPathExtension(TavroPaths::lastPathComponent(url));
}

} // namespace

TavroProjectVM::TavroProjectVM(TavroFileType fileType, const QString& recentFilesKey,
                               TavroProjectFactory documentFactory, TavroPanelService* panels,
                               TavroDefaults& defaults, QObject* parent)
    : QObject(parent), m_fileType(std::move(fileType)), m_documentFactory(std::move(documentFactory)),
      m_panels(panels)
{
    m_savePromptVM = new TavroPromptVM(this);
    m_alertVM = new TavroAlertVM(this);
    m_progressVM = new TavroProgressVM(this);
    m_recentFiles = new TavroRecentFiles(maxRecentFiles, recentFilesKey, defaults, this);
    // A fresh project with an empty file URL, so displayName reads "Untitled" until a save or
    // load.
    m_currentProject = m_documentFactory.newProject();
    m_newCommand = makeCommand(QStringLiteral("newProject"), tr("New Project"), QStringLiteral("Ctrl+N"),
                               [](TavroProjectVM& vm) { vm.createNewProject(); });
    m_openCommand = makeCommand(QStringLiteral("openProject"), tr("Open Project..."),
                                QStringLiteral("Ctrl+O"), [](TavroProjectVM& vm) { vm.openProject(); });
    m_saveCommand = makeCommand(QStringLiteral("saveProject"), tr("Save Project"), QStringLiteral("Ctrl+S"),
                                [](TavroProjectVM& vm) { vm.save(); });
    m_saveAsCommand = makeCommand(QStringLiteral("saveAsProject"), tr("Save Project As..."),
                                  QStringLiteral("Ctrl+Shift+S"), [](TavroProjectVM& vm) { vm.saveAs(); });
    m_clearRecentCommand = makeCommand(QStringLiteral("clearRecent"), tr("Clear"), QString(),
                                       [](TavroProjectVM& vm) { vm.clearRecentProjects(); });
    // Runs only after all five commands exist, because it dereferences each of them.
    updateCommandStates();

    // The recent commands follow the list, first on the next turn and then
    // after every change.
    connect(&m_recentFiles->list(), &TavroListObject::itemsChanged, this, &TavroProjectVM::recentListChanged,
            Qt::QueuedConnection);
    QTimer::singleShot(0, this, &TavroProjectVM::recentListChanged);
}

void TavroProjectVM::setCurrentProject(std::shared_ptr<TavroAnyProject> project)
{
    // Also the same project: setting it clears a pending close without saving.
    if (!project)
        return;
    m_currentProject = std::move(project);
    m_closeWithoutSaving = false;
    Q_EMIT currentProjectChanged();
}

void TavroProjectVM::setCurrentFileURL(const QUrl& url)
{
    // An unchanged URL emits nothing.
    if (url == m_currentFileURL)
        return;
    m_currentFileURL = url;
    Q_EMIT currentFileURLChanged();
}

QList<QObject*> TavroProjectVM::recentCommandObjects() const
{
    QList<QObject*> objects;
    for (TavroCommandVM* command : m_recentCommands)
        objects.append(command);
    return objects;
}

QString TavroProjectVM::displayName() const
{
    return m_currentFileURL.isEmpty() ? tr("Untitled") : fileName(m_currentFileURL);
}

QString TavroProjectVM::suggestedSaveName() const
{
    // For an untitled project this is "Untitled"; otherwise the file's name followed by " copy".
    return m_currentFileURL.isEmpty() ? tr("Untitled") : fileName(m_currentFileURL) + tr(" copy");
}

void TavroProjectVM::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// --- commands -------------------------------------------------------------

TavroCommandVM* TavroProjectVM::makeCommand(const QString& id, const QString& displayName,
                                            const QString& shortcut, std::function<void(TavroProjectVM&)> run)
{
    // The command may outlive the view model in a view; then it does nothing.
    const QPointer<TavroProjectVM> self = this;
    // Each command is a child of this view model and is deleted with it unless deleted earlier.
    return new TavroCommandVM(
        id, displayName, shortcut,
        [self, run = std::move(run)] {
            if (self)
                run(*self);
        },
        this);
}

void TavroProjectVM::updateCommandStates()
{
    const bool closable = canClose();
    // New stays disabled while the project is empty, and Save stays disabled until there are
    // changes; Save As needs only a non-empty project.
    m_newCommand->setIsDisabled(!closable || m_currentProject->isEmpty());
    m_saveCommand->setIsDisabled(!isModified() || !closable);
    m_saveAsCommand->setIsDisabled(m_currentProject->isEmpty());
    m_clearRecentCommand->setIsDisabled(m_recentFiles->isEmpty());
}

void TavroProjectVM::rebuildRecentCommands()
{
    QList<TavroCommandVM*> commands;
    const QList<QUrl> urls = m_recentFiles->urls();
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QUrl url = urls[i];
        // Ids follow list position, so openRecent_0 opens the first URL; the URL is captured by
        // value and keeps its target after the list changes.
        commands.append(makeCommand(QStringLiteral("openRecent_") + QString::number(i), fileName(url),
                                    QString(), [url](TavroProjectVM& vm) { vm.openProject(url); }));
    }
    // The old commands are swapped out before the signal, so views reading the property get the
    // new list.
    const QList<TavroCommandVM*> old = std::exchange(m_recentCommands, commands);
    Q_EMIT recentCommandsChanged();
    // Views are told first; they may hold the old ones until then.
    for (TavroCommandVM* command : old)
        command->deleteLater();
}

void TavroProjectVM::recentListChanged()
{
    rebuildRecentCommands();
    // Only this command's state depends on the list, so the other commands are not touched.
    m_clearRecentCommand->setIsDisabled(m_recentFiles->isEmpty());
}

void TavroProjectVM::clearRecentProjects()
{
    // Rebuilt at once rather than waiting for the queued list signal.
    m_recentFiles->clear();
    rebuildRecentCommands();
}

// --- replacing the project ------------------------------------------------

bool TavroProjectVM::confirmUnsavedChanges(std::function<void()> action)
{
    // Returns false when no prompt is needed, and the caller then runs the action itself. True
    // means the prompt now owns the action: "yes" runs it after a successful save, "no" runs it at
    // once, and "cancel" drops it.
    if (!isModified())
        return false;
    const QPointer<TavroProjectVM> self = this;
    m_savePromptVM->setTitle(tr("Save changes?"));
    m_savePromptVM->setText(tr("The current project has unsaved changes."));
    m_savePromptVM->setAllowCancel(true);
    m_savePromptVM->setOnResponse([self, action](TavroPromptResponse response) {
        if (!self)
            return;
        switch (response) {
        case TavroPromptResponseType::yes:
            // The save coroutine is started, not awaited; the action waits inside it for the
            // save's result.
            self->saveThen(action);
            break;
        case TavroPromptResponseType::no:
            action();
            break;
        case TavroPromptResponseType::cancel:
            break;
        }
    });
    m_savePromptVM->setIsPresented(true);
    return true;
}

QCoro::Task<void> TavroProjectVM::saveThen(std::function<void()> action)
{
    const QPointer<TavroProjectVM> self = this;
    const bool saved = co_await save();
    // A dismissed panel or a failed write keeps the project and its changes.
    if (self && saved)
        action();
}

void TavroProjectVM::createNewProject()
{
    // New is ignored while a load is running.
    if (m_isLoading)
        return;
    const QPointer<TavroProjectVM> self = this;
    const auto action = [self] {
        if (self)
            self->replaceWithNewProject();
    };
    if (!confirmUnsavedChanges(action))
        action();
}

void TavroProjectVM::replaceWithNewProject()
{
    // Checked when replacing: the document may have become busy meanwhile.
    if (m_isLoading || !canClose())
        return;
    setCurrentProject(m_documentFactory.newProject());
    setCurrentFileURL(QUrl());
    updateCommandStates();
}

void TavroProjectVM::openProject(std::optional<QUrl> url)
{
    if (m_isLoading)
        return;
    // Reopening the file already open does nothing, not even a prompt; a call without a URL always
    // goes on to the panel.
    if (url && *url == m_currentFileURL)
        return;
    const QPointer<TavroProjectVM> self = this;
    const auto action = [self, url] {
        if (!self)
            return;
        if (url)
            self->loadProject(*url);
        else
            self->showOpenPanel();
    };
    if (!confirmUnsavedChanges(action))
        action();
}

QCoro::Task<void> TavroProjectVM::showOpenPanel()
{
    // Without a panel service there is nothing to show, so nothing happens.
    if (!m_panels)
        co_return;
    const QPointer<TavroProjectVM> self = this;
    TavroPanelRequest::Options options;
    options.mode = TavroPanelRequest::OpenFile;
    options.nameFilters = m_fileType.nameFilters();
    options.place = projectPanelPlace();
    // The documents folder is used the first time; after that, the folder the project panel last
    // showed.
    options.currentFolder = m_panels->lastFolder(options.place, TavroPanelService::documentsFolder());
    const QList<QUrl> urls = co_await m_panels->show(options);
    // Only the first returned URL is loaded.
    if (self && !urls.isEmpty())
        co_await self->loadProject(urls.first());
}

QCoro::Task<void> TavroProjectVM::loadProject(QUrl url)
{
    // A second load started during the first is ignored. The flag is set before the first await,
    // so the guard holds.
    if (m_isLoading)
        co_return;
    const QPointer<TavroProjectVM> self = this;
    const QPointer<TavroProgressVM> progress = m_progressVM;
    setLoading(true);
    // Shared by the sheet's cancel handler and each progress report, so both see the same flag
    // however long the load runs.
    const auto cancelled = std::make_shared<bool>(false);
    m_progressVM->show([cancelled] { *cancelled = true; });

    // Named, not a temporary of the co_await: GCC 12 destroys a lambda
    // temporary in a co_await expression twice.
    const TavroLoadProgress report = [progress, cancelled](float value) {
        return reportLoadProgress(progress, cancelled, value);
    };
    std::shared_ptr<TavroAnyProject> project;
    std::exception_ptr failure;
    try {
        // Exceptions from reading the file and from loading are caught alike and handled after the
        // await, and only if the view model still exists.
        project = readProject(url);
        co_await project->load(report);
    } catch (...) {
        failure = std::current_exception();
    }
    // The view model was destroyed during the load, so its members must not be touched.
    if (!self)
        co_return;
    setLoading(false);

    if (failure) {
        TavroLogger::shared().log(QStringLiteral("Failed to open project: ") + fullDescription(failure),
                                  TavroLogger::Level::error);
        m_progressVM->setIsPresented(false);
        // A failure after the user cancelled is logged but not shown as an alert.
        if (!*cancelled)
            m_alertVM->show(tr("Failed to open"), localizedDescription(failure));
        co_return;
    }
    // The load completed, but the user had cancelled, so the result is discarded.
    if (*cancelled)
        co_return; // the sheet closed with the cancel; the new project is dropped
    // If the current document can no longer close, the loaded project is dropped without a
    // message. The sheet still closes below.
    if (canClose()) {
        setCurrentProject(project);
        setCurrentFileURL(url);
        m_recentFiles->add(url);
        updateCommandStates();
    }
    m_progressVM->setIsPresented(false);
}

std::shared_ptr<TavroAnyProject> TavroProjectVM::readProject(const QUrl& url) const
{
    return TavroProjectFile::read(url, m_documentFactory);
}

// --- saving ---------------------------------------------------------------

QCoro::Task<bool> TavroProjectVM::save()
{
    // An untitled project goes through the save panel. The result tells whether anything was
    // written.
    if (m_currentFileURL.isEmpty())
        co_return co_await saveAs();
    co_return writeReporting(m_currentFileURL);
}

QUrl TavroProjectVM::suggestedSaveFile() const
{
    // A copy goes beside the file; a first save where the last project went,
    // at first in the documents folder.
    const QUrl first = m_panels
                           ? m_panels->lastFolder(projectPanelPlace(), TavroPanelService::documentsFolder())
                           : TavroPanelService::documentsFolder();
    // With no current file and preferred extension "vzp", the suggestion becomes "Untitled.vzp" in
    // the last project folder, at first the documents folder.
    const QString folder = m_currentFileURL.isLocalFile()
                               ? QFileInfo(m_currentFileURL.toLocalFile()).absolutePath()
                               : first.toLocalFile();
    QString name = suggestedSaveName();
    // The panel adds no extension of its own.
    if (const QString extension = m_fileType.preferredExtension(); !extension.isEmpty())
        name += u'.' + extension;
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

QCoro::Task<bool> TavroProjectVM::saveAs()
{
    if (!m_panels)
        co_return false;
    const QPointer<TavroProjectVM> self = this;
    // A name typed without the project's extension gets it, so the open panel's filter shows the file.
    const std::optional<QUrl> url =
        co_await m_panels->selectSaveFile(QString(), QString(), suggestedSaveFile(), m_fileType.nameFilters(),
                                          projectPanelPlace(), m_fileType.preferredExtension());
    // A dismissed panel, or a view model destroyed while the panel was open, writes nothing and
    // reports false.
    if (!self || !url)
        co_return false;
    co_return self->writeReporting(*url);
}

bool TavroProjectVM::writeReporting(const QUrl& url)
{
    // On failure the alert shows the error and the command states stay as they were.
    try {
        write(url);
    } catch (...) {
        m_alertVM->show(tr("Failed to save"), localizedDescription(std::current_exception()));
        return false;
    }
    updateCommandStates();
    return true;
}

void TavroProjectVM::write(const QUrl& url)
{
    // The file is written first. The URL, the recent list and the saved mark follow only when it
    // returns, so a throw leaves the project still modified.
    TavroProjectFile::write(url, *m_currentProject);
    setCurrentFileURL(url);
    m_recentFiles->add(url);
    m_currentProject->markDocumentSaved();
}

// --- closing --------------------------------------------------------------

bool TavroProjectVM::confirmClose()
{
    // A busy document refuses to close outright, without a prompt.
    if (!canClose())
        return false;
    if (!isModified())
        return true;
    // The flag is consumed, so one "no" allows exactly one close.
    if (std::exchange(m_closeWithoutSaving, false))
        return true;
    const QPointer<TavroProjectVM> self = this;
    m_savePromptVM->setTitle(tr("Save before closing?"));
    m_savePromptVM->setText(tr("Your changes will be lost if you don't save."));
    // There is no cancel here; any response other than yes or no is ignored by the handler below.
    m_savePromptVM->setAllowCancel(false);
    m_savePromptVM->setOnResponse([self](TavroPromptResponse response) {
        if (!self)
            return;
        if (response == TavroPromptResponseType::yes) {
            self->saveBeforeClosing();
        } else if (response == TavroPromptResponseType::no) {
            // closeAnswered lets the closer try again, and the next call passes through the flag
            // set here.
            self->m_closeWithoutSaving = true;
            Q_EMIT self->closeAnswered();
        }
    });
    m_savePromptVM->setIsPresented(true);
    // The close waits for the prompt's answer.
    return false;
}

QCoro::Task<void> TavroProjectVM::saveBeforeClosing()
{
    const QPointer<TavroProjectVM> self = this;
    const bool saved = co_await save();
    // Emitted only after a successful save; a failed or dismissed save leaves the window open with
    // the prompt gone.
    if (self && saved)
        Q_EMIT self->closeAnswered();
}
