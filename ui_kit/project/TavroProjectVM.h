#pragma once

#include "TavroDefaults.h"
#include "dialogs/TavroAlertVM.h"
#include "dialogs/TavroCommandVM.h"
#include "dialogs/TavroProgressVM.h"
#include "dialogs/TavroPromptVM.h"
#include "kept/TavroRecentFiles.h"
#include "panels/TavroPanelService.h"
#include "project/TavroAnyProject.h"
#include "project/TavroFileType.h"
#include "views/TavroQmlTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The view model of a document window: the open project and its file, the
// commands New, Open, Save, Save As and Clear plus one per recent project
// file (at most 9), the question before unsaved changes are dropped, the open
// and save panels (through the panel service), project files as JSON, and the
// document's load behind the progress sheet. The host supplies the document
// type (through `documentFactory`), the file type and the storage key of the
// recent files, and binds its menus, buttons and sheets to the objects here.
//
// Saving replaces a file atomically: a failed write leaves the old file, the
// file URL and the recent list as they were. "Yes" to "Save changes?" goes on
// only after a successful save. Open and New are ignored while a load runs,
// and a project whose document may not close is never replaced.
class TavroProjectVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The project view model is made by its host")
    // Empty while the project was never saved or read.
    Q_PROPERTY(QUrl currentFileURL READ currentFileURL WRITE setCurrentFileURL NOTIFY currentFileURLChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY currentFileURLChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(TavroRecentFiles* recentFiles READ recentFilesObject CONSTANT)
    Q_PROPERTY(TavroPromptVM* savePromptVM READ savePromptVM CONSTANT)
    Q_PROPERTY(TavroAlertVM* alertVM READ alertVM CONSTANT)
    Q_PROPERTY(TavroProgressVM* progressVM READ progressVM CONSTANT)
    Q_PROPERTY(TavroCommandVM* newCommand READ newCommand CONSTANT)
    Q_PROPERTY(TavroCommandVM* openCommand READ openCommand CONSTANT)
    Q_PROPERTY(TavroCommandVM* saveCommand READ saveCommand CONSTANT)
    Q_PROPERTY(TavroCommandVM* saveAsCommand READ saveAsCommand CONSTANT)
    Q_PROPERTY(TavroCommandVM* clearRecentCommand READ clearRecentCommand CONSTANT)
    // TavroCommandVM objects, one per recent project file, newest first.
    Q_PROPERTY(QList<QObject*> recentCommands READ recentCommandObjects NOTIFY recentCommandsChanged)

public:
    static constexpr qint64 maxRecentFiles = 9;

    // `documentFactory` comes from TavroProject<T>::factory(); `panels` shows
    // the open and save panels; `defaults` keeps the recent files.
    TavroProjectVM(TavroFileType fileType, const QString& recentFilesKey, TavroProjectFactory documentFactory,
                   TavroPanelService* panels, TavroDefaults& defaults = TavroDefaults::standard(),
                   QObject* parent = nullptr);

    std::shared_ptr<TavroAnyProject> currentProject() const { return m_currentProject; }
    void setCurrentProject(std::shared_ptr<TavroAnyProject> project);
    QUrl currentFileURL() const { return m_currentFileURL; }
    void setCurrentFileURL(const QUrl& url);
    TavroRecentFiles& recentFiles() { return *m_recentFiles; }
    TavroRecentFiles* recentFilesObject() const { return m_recentFiles; }
    TavroFileType fileType() const { return m_fileType; }
    void setFileType(const TavroFileType& fileType) { m_fileType = fileType; }
    TavroPanelService* panels() const { return m_panels; }
    // The name under which the panel service keeps the project panels' last folder.
    static QString projectPanelPlace() { return QStringLiteral("project"); }

    TavroPromptVM* savePromptVM() const { return m_savePromptVM; }
    TavroAlertVM* alertVM() const { return m_alertVM; }
    TavroProgressVM* progressVM() const { return m_progressVM; }
    TavroCommandVM* newCommand() const { return m_newCommand; }
    TavroCommandVM* openCommand() const { return m_openCommand; }
    TavroCommandVM* saveCommand() const { return m_saveCommand; }
    TavroCommandVM* saveAsCommand() const { return m_saveAsCommand; }
    TavroCommandVM* clearRecentCommand() const { return m_clearRecentCommand; }
    QList<TavroCommandVM*> recentCommands() const { return m_recentCommands; }
    QList<QObject*> recentCommandObjects() const;

    // "Untitled" without a file, else the file's name without extension.
    QString displayName() const;
    // "Untitled" without a file, else the file's name without extension + " copy".
    QString suggestedSaveName() const;
    bool isModified() const { return m_currentProject->isModified(); }
    bool canClose() const { return m_currentProject->canClose(); }
    bool isLoading() const { return m_isLoading; }

    // The command actions. New and Open ask first when there are unsaved
    // changes, and are ignored while a load runs.
    void createNewProject();
    // No URL: the open panel. The open file's URL: nothing at all.
    void openProject(std::optional<QUrl> url = std::nullopt);
    // Writes to the project's file, or asks for one (Save As) when it has none.
    // True when the project was written.
    QCoro::Task<bool> save();
    // Asks for a file in the save panel (which confirms replacing one) and
    // writes there. True when the project was written.
    QCoro::Task<bool> saveAs();
    void clearRecentProjects();

    // Whether the window may close now. With unsaved changes, asks "Save before
    // closing?" and answers false; after the answer lets it close (No, or Yes
    // and a successful save) closeAnswered() tells the host to ask again, and
    // after No the next call answers true once.
    bool confirmClose();

    // With unsaved changes: asks "Save changes?" and answers true; Yes saves and
    // runs `action` when the save succeeded, No runs it, Cancel drops it.
    // Otherwise answers false and the caller runs the action itself.
    bool confirmUnsavedChanges(std::function<void()> action);
    QCoro::Task<void> showOpenPanel();
    // Reads and loads the project behind the progress sheet, which can cancel
    // the load; on success it replaces the open one (unless that may not close).
    QCoro::Task<void> loadProject(QUrl url);
    // Writes the project to `url` through a temporary file that replaces it at
    // the end, then takes `url` as the project's file and marks the document
    // saved. Throws on failure, leaving the old file and the state unchanged.
    void write(const QUrl& url);
    // Throws when the file cannot be read or decoded.
    std::shared_ptr<TavroAnyProject> readProject(const QUrl& url) const;
    void updateCommandStates();
    void rebuildRecentCommands();

Q_SIGNALS:
    void currentProjectChanged();
    void currentFileURLChanged();
    void isLoadingChanged();
    void recentCommandsChanged();
    // The answer to "Save before closing?" lets the window close now.
    void closeAnswered();

private:
    TavroCommandVM* makeCommand(const QString& id, const QString& displayName, const QString& shortcut,
                                std::function<void(TavroProjectVM&)> run);
    void replaceWithNewProject();
    QCoro::Task<void> saveThen(std::function<void()> action);
    QCoro::Task<void> saveBeforeClosing();
    bool writeReporting(const QUrl& url);
    void recentListChanged();
    void setLoading(bool loading);
    QUrl suggestedSaveFile() const;

    TavroFileType m_fileType;
    TavroProjectFactory m_documentFactory;
    QPointer<TavroPanelService> m_panels;
    std::shared_ptr<TavroAnyProject> m_currentProject;
    QUrl m_currentFileURL;
    TavroRecentFiles* m_recentFiles = nullptr;
    TavroPromptVM* m_savePromptVM = nullptr;
    TavroAlertVM* m_alertVM = nullptr;
    TavroProgressVM* m_progressVM = nullptr;
    TavroCommandVM* m_newCommand = nullptr;
    TavroCommandVM* m_openCommand = nullptr;
    TavroCommandVM* m_saveCommand = nullptr;
    TavroCommandVM* m_saveAsCommand = nullptr;
    TavroCommandVM* m_clearRecentCommand = nullptr;
    QList<TavroCommandVM*> m_recentCommands;
    bool m_isLoading = false;
    bool m_closeWithoutSaving = false;
};
