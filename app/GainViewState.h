#pragma once

#include "GainConfig.h"
#include "GainConfigEditor.h"
#include "GainViewModel.h"
#include "choosers/TavroListSelection.h"
#include "panels/TavroPanelService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

class GainItemVM;
class GainPresetStore;

// The main view's own state and decisions: the selection (the list's own, with
// the anchor of Shift ranges), the flags of the Add panel, the import menu, the window's settings
// sheet and the folder panel, and what the bottom bar's controls do. It changes
// nothing itself: every change goes through the window's view model, its list
// or a row view model. Made by the view for as long as it shows. Main thread only.
class GainViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GainViewModel* gainVM READ gainVM WRITE setGainVM NOTIFY gainVMChanged)
    // Where the Add and folder panels are shown.
    Q_PROPERTY(
        TavroPanelService* panelService READ panelService WRITE setPanelService NOTIFY panelServiceChanged)
    // The list's selected ids as texts, for views; told at every assignment of
    // the list's selection, as the list tells it.
    Q_PROPERTY(QStringList selectedIDs READ selectedIDTexts NOTIFY selectedIDsChanged)
    Q_PROPERTY(bool isPresentedFileImporter READ isPresentedFileImporter WRITE setIsPresentedFileImporter
                   NOTIFY isPresentedFileImporterChanged)
    Q_PROPERTY(bool isPresentedImportMenu READ isPresentedImportMenu WRITE setIsPresentedImportMenu NOTIFY
                   isPresentedImportMenuChanged)
    Q_PROPERTY(bool isPresentedConfig READ isPresentedConfig WRITE setIsPresentedConfig NOTIFY
                   isPresentedConfigChanged)
    Q_PROPERTY(bool isPresentedOutputFolderPicker READ isPresentedOutputFolderPicker WRITE
                   setIsPresentedOutputFolderPicker NOTIFY isPresentedOutputFolderPickerChanged)
    // The window's settings sheet while it is open: made afresh at each opening.
    Q_PROPERTY(GainConfigEditor* configEditor READ configEditor NOTIFY configEditorChanged)
    // The settings sheet of the row whose isPresentedConfig is up, while it is
    // open: made afresh at each opening. It belongs to the view, not to the row's
    // delegate, so list updates that rebuild rows cannot close it.
    Q_PROPERTY(GainConfigEditor* rowConfigEditor READ rowConfigEditor NOTIFY rowConfigEditorChanged)
    Q_PROPERTY(ActionMode actionMode READ actionMode NOTIFY actionModeChanged)
    // Some selected entry is idle.
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY canRemoveChanged)
    Q_PROPERTY(bool hasOutputFolder READ hasOutputFolder NOTIFY outputFolderChanged)
    Q_PROPERTY(QString outputFolderPath READ outputFolderPath NOTIFY outputFolderChanged)

public:
    // What the toolbar's action button does to the selection.
    enum class ActionMode { none, start, stop };
    Q_ENUM(ActionMode)
    // listKeyPressed()'s answer for a key the file list leaves to others.
    enum ListKey { KeyIgnored = -2 };
    Q_ENUM(ListKey)

    explicit GainViewState(QObject* parent = nullptr);
    ~GainViewState() override;

    GainViewModel* gainVM() const { return m_gainVM; }
    // Shows the list's selection from now on.
    void setGainVM(GainViewModel* gainVM);
    TavroPanelService* panelService() const { return m_panelService; }
    void setPanelService(TavroPanelService* service);

    // The list's selection; empty without a view model.
    QSet<QUuid> selectedIDs() const;
    // Assigns the list's selection (plainly, no undo) when it differs.
    void setSelectedIDs(const QSet<QUuid>& ids);
    QStringList selectedIDTexts() const;

    bool isPresentedFileImporter() const { return m_isPresentedFileImporter; }
    // Raising it shows the Add panel.
    void setIsPresentedFileImporter(bool presented);
    bool isPresentedImportMenu() const { return m_isPresentedImportMenu; }
    void setIsPresentedImportMenu(bool presented);
    bool isPresentedConfig() const { return m_isPresentedConfig; }
    // Raising it opens the window's settings sheet; lowering it closes the sheet
    // without a callback.
    void setIsPresentedConfig(bool presented);
    bool isPresentedOutputFolderPicker() const { return m_isPresentedOutputFolderPicker; }
    // Raising it shows the folder panel.
    void setIsPresentedOutputFolderPicker(bool presented);
    GainConfigEditor* configEditor() const { return m_configEditor; }
    GainConfigEditor* rowConfigEditor() const { return m_rowConfigEditor; }

    ActionMode actionMode() const;
    bool canRemove() const;
    bool hasOutputFolder() const;
    QString outputFolderPath() const;

    // A click on a row, by TavroListSelection's rule.
    Q_INVOKABLE void clickRow(const QVariant& id, int modifiers);
    Q_INVOKABLE void selectAll();
    // A right-click on a row: a row outside the selection becomes the selection;
    // within it, the selection stays (the row menu then acts on that row).
    Q_INVOKABLE void contextClickRow(const QVariant& id);

    // A key pressed in the file list while the keyboard stands on `currentRow`
    // (-1: on none). The selection keys follow TavroListSelection's rule;
    // Delete and Backspace remove the selected idle entries; the menu key and
    // Shift+F10 ask for the current row's menu (rowMenuRequested). Answers the
    // row the keyboard then stands on, or KeyIgnored for a key that is not the list's.
    Q_INVOKABLE int listKeyPressed(int key, int modifiers, int currentRow);
    // Where the keyboard stands in a list when it takes the focus at `currentRow`:
    // there, when it is a row; else on the first selected row; else the first.
    Q_INVOKABLE int rowOnFocus(int currentRow) const;
    // Removes the selected idle entries, by id, and takes them out of the
    // selection; waiting and processing ones stay listed and selected.
    Q_INVOKABLE void removeSelected();

    // A drop carries files when one of its URLs is a local file.
    Q_INVOKABLE bool canHandleDrop(const QList<QUrl>& urls) const;
    // Imports the dropped files without remembering them; false when it carries none.
    Q_INVOKABLE bool handleDrop(const QList<QUrl>& urls);

    // The editor of the window's settings sheet: a copy of the window's
    // settings, OK for all, no Apply to All. Closing lowers `state`'s flag;
    // lowering the flag closes the sheet.
    static GainConfigEditor* makeConfigEditor(GainViewState* state, GainPresetStore& presetStore,
                                              QObject* parent = nullptr);
    // The editor of a row's settings sheet: a copy of its entry's settings (the
    // defaults when the entry is gone). OK gives the entry the settings and
    // resets it; Apply to All gives them to every idle entry of the window.
    // Closing lowers the row's isPresentedConfig; lowering it closes the sheet.
    static GainConfigEditor* makeRowConfigEditor(GainViewModel* gainVM, GainItemVM* rowVM,
                                                 GainPresetStore& presetStore, QObject* parent = nullptr);
    // The sheet's OK: the window takes the settings and stores them, and every
    // idle entry takes them and is reset.
    void windowConfigOK(const GainConfig& config);

    // Starts the selected ready entries or stops the selected running ones,
    // through each entry's one row view model.
    Q_INVOKABLE void runToolbarAction();
    // What the Add panel gave: on the next turn of the event loop, what exists
    // and can be read is imported (the import remembers what it added and
    // refuses what is not a regular file); the rest is left out.
    void filesChosen(const QList<QUrl>& urls);
    // What the folder panel gave: a folder that can be entered becomes the
    // output folder; anything else changes nothing.
    void folderChosen(const QUrl& url);
    Q_INVOKABLE void revealOutputFolder();

    // The names under which the panel service keeps the Add and folder panels' last folders.
    static QString addPanelPlace() { return QStringLiteral("add"); }
    static QString outputFolderPanelPlace() { return QStringLiteral("outputFolder"); }

Q_SIGNALS:
    void gainVMChanged();
    void panelServiceChanged();
    void selectedIDsChanged();
    void isPresentedFileImporterChanged();
    void isPresentedImportMenuChanged();
    void isPresentedConfigChanged();
    void isPresentedOutputFolderPickerChanged();
    void configEditorChanged();
    void rowConfigEditorChanged();
    void actionModeChanged();
    void canRemoveChanged();
    void outputFolderChanged();
    // The menu of the row's actions is asked for from the keyboard.
    void rowMenuRequested(int row);

private:
    TavroListSelection::Rows selectionRows(int currentRow) const;
    void apply(const TavroListSelection::Outcome& outcome);
    void listSelectionChanged();
    // Re-tells the bar's derived states when they changed.
    void refresh();
    void closeConfigEditor();
    // The entries of the list; none without a view model.
    qint64 rowCount() const;
    // One row sheet at a time: a second row's request closes the first one's.
    void rowConfigPresentedChanged(GainItemVM* row);
    QCoro::Task<> showFileImporter();
    QCoro::Task<> showFolderPicker();

    QPointer<GainViewModel> m_gainVM;
    QPointer<TavroPanelService> m_panelService;
    // Where a Shift range begins: the entry last clicked without Shift.
    std::optional<QUuid> m_anchor;
    bool m_isPresentedFileImporter = false;
    bool m_isPresentedImportMenu = false;
    bool m_isPresentedConfig = false;
    bool m_isPresentedOutputFolderPicker = false;
    QPointer<GainConfigEditor> m_configEditor;
    QPointer<GainConfigEditor> m_rowConfigEditor;
    QPointer<GainItemVM> m_rowConfigRow;
    ActionMode m_shownActionMode = ActionMode::none;
    bool m_shownCanRemove = false;
};
