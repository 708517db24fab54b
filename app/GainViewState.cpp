/*
 * Keeps the window's view-side state over one GainViewModel. It follows the model's list
 * selection, output folder and row-settings requests, and from them derives which toolbar action
 * to offer and whether removal is possible. Row clicks and list keys go through
 * TavroListSelection, and its outcomes are turned back into a set of ids. File and folder panels
 * run as coroutines through the panel service. It holds at most one window settings editor and one
 * row settings editor, each closed through its own isPresentedChanged handler. Until setGainVM is
 * given a model, most actions return without doing anything.
 */
#include "GainViewState.h"

#include "GainConfigEditor.h"
#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "TavroBookmarkPlatform.h"
#include "kept/TavroOutputFolder.h"
#include "panels/TavroPanelService.h"
#include "transfer/ImportableTypes.h"
#include "transfer/TavroImporter.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

GainViewState::GainViewState(QObject* parent) : QObject(parent) {}

GainViewState::~GainViewState() = default;

// Moves every connection from the previous model, its list and its output folder onto the new one,
// so signals from the old model no longer reach this state. Afterwards it re-announces everything
// the view reads from the model.
void GainViewState::setGainVM(GainViewModel* gainVM)
{
    if (gainVM == m_gainVM)
        return;
    if (m_gainVM) {
        m_gainVM->disconnect(this);
        m_gainVM->mediaListObject()->disconnect(this);
        m_gainVM->outDir()->disconnect(this);
    }
    m_gainVM = gainVM;
    // The anchor is an id from the old list and has no row in the new one.
    m_anchor.reset();
    if (m_gainVM) {
        TavroListObject* list = m_gainVM->mediaListObject();
        connect(list, &TavroListObject::selectionChanged, this, &GainViewState::listSelectionChanged);
        connect(list, &TavroListObject::itemsChanged, this, &GainViewState::refresh);
        connect(m_gainVM->outDir(), &TavroOutputFolder::urlChanged, this,
                &GainViewState::outputFolderChanged);
        connect(m_gainVM, &GainViewModel::rowConfigPresentedChanged, this,
                &GainViewState::rowConfigPresentedChanged);
        // If the model is destroyed, this state falls back to having no model and tells the view.
        connect(m_gainVM, &QObject::destroyed, this, [this] { setGainVM(nullptr); });
    }
    Q_EMIT gainVMChanged();
    Q_EMIT outputFolderChanged();
    // Emits selectedIDsChanged and recomputes the action mode and removability for the new model,
    // or for none.
    listSelectionChanged();
}

void GainViewState::setPanelService(TavroPanelService* service)
{
    if (service == m_panelService)
        return;
    m_panelService = service;
    Q_EMIT panelServiceChanged();
}

QSet<QUuid> GainViewState::selectedIDs() const
{
    return m_gainVM ? m_gainVM->mediaListObject()->selection() : QSet<QUuid>();
}

void GainViewState::setSelectedIDs(const QSet<QUuid>& ids)
{
    // Assigns only when the selection differs, so selectionChanged, which comes back here through
    // listSelectionChanged, is not raised for no change.
    if (m_gainVM && m_gainVM->mediaListObject()->selection() != ids)
        m_gainVM->mediaListObject()->assignSelection(ids);
}

void GainViewState::listSelectionChanged()
{
    Q_EMIT selectedIDsChanged();
    refresh();
}

QStringList GainViewState::selectedIDTexts() const
{
    const QSet<QUuid> selected = selectedIDs();
    QStringList texts;
    texts.reserve(selected.size());
    for (const QUuid& id : selected)
        texts.append(id.toString(QUuid::WithoutBraces));
    return texts;
}

// The view only has to raise this flag. Raising it starts the panel coroutine, and
// showFileImporter lowers the flag itself once the panel returns.
void GainViewState::setIsPresentedFileImporter(bool presented)
{
    if (presented == m_isPresentedFileImporter)
        return;
    m_isPresentedFileImporter = presented;
    Q_EMIT isPresentedFileImporterChanged();
    if (presented)
        showFileImporter();
}

void GainViewState::setIsPresentedImportMenu(bool presented)
{
    if (presented == m_isPresentedImportMenu)
        return;
    m_isPresentedImportMenu = presented;
    Q_EMIT isPresentedImportMenuChanged();
}

void GainViewState::setIsPresentedConfig(bool presented)
{
    if (presented == m_isPresentedConfig)
        return;
    // Without a model there is no config to start the editor from, so the request is dropped and
    // the flag stays down.
    if (presented && !m_gainVM)
        return;
    m_isPresentedConfig = presented;
    Q_EMIT isPresentedConfigChanged();
    if (presented) {
        m_configEditor = makeConfigEditor(this, GainPresetStore::shared(), this);
        Q_EMIT configEditorChanged();
    } else if (m_configEditor) {
        // The editor's handler from makeConfigEditor then calls closeConfigEditor, which clears
        // m_configEditor. The flag is already down, so it is not emitted twice.
        m_configEditor->cancel(); // closes it, below
    }
}

void GainViewState::setIsPresentedOutputFolderPicker(bool presented)
{
    if (presented == m_isPresentedOutputFolderPicker)
        return;
    m_isPresentedOutputFolderPicker = presented;
    Q_EMIT isPresentedOutputFolderPickerChanged();
    if (presented)
        showFolderPicker();
}

// A selected ready entry wins at once. For example, a selection of one processing entry and one
// ready entry gives start. Otherwise the result is stop when some selected entry is waiting or
// processing, else none.
GainViewState::ActionMode GainViewState::actionMode() const
{
    if (!m_gainVM)
        return ActionMode::none;
    const TavroList<GainItem>& list = m_gainVM->mediaList();
    bool running = false;
    for (const QUuid& id : list.selection()) {
        const auto index = list.firstIndex(id);
        if (!index)
            continue; // an entry removed by its row can leave its id behind
        const TavroTaskState state = list.items().at(*index).state;
        if (state == TavroTaskState::ready)
            return ActionMode::start;
        running = running || state == TavroTaskState::processing || state == TavroTaskState::waiting;
    }
    return running ? ActionMode::stop : ActionMode::none;
}

// True when at least one selected entry is idle, matching what removeSelected will actually
// remove.
bool GainViewState::canRemove() const
{
    if (!m_gainVM)
        return false;
    const TavroList<GainItem>& list = m_gainVM->mediaList();
    const QSet<QUuid> selected = list.selection();
    return std::any_of(selected.begin(), selected.end(), [&](const QUuid& id) {
        const auto index = list.firstIndex(id);
        return index && list.items().at(*index).isIdle();
    });
}

bool GainViewState::hasOutputFolder() const
{
    return m_gainVM && m_gainVM->outDir()->hasUrl();
}

QString GainViewState::outputFolderPath() const
{
    if (!hasOutputFolder())
        return {};
    const QUrl url = m_gainVM->outDir()->url();
    // Local folders are shown with the platform's separators; other URLs are shown as their
    // display string.
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
}

// Compares against the last values shown, so each signal fires only on a real change. It runs on
// every item change and selection change.
void GainViewState::refresh()
{
    const ActionMode mode = actionMode();
    if (mode != m_shownActionMode) {
        m_shownActionMode = mode;
        Q_EMIT actionModeChanged();
    }
    const bool removable = canRemove();
    if (removable != m_shownCanRemove) {
        m_shownCanRemove = removable;
        Q_EMIT canRemoveChanged();
    }
}

void GainViewState::clickRow(const QVariant& id, int modifiers)
{
    if (!m_gainVM)
        return;
    // QML may pass either a QUuid or its text. Text that does not parse gives a null id, which
    // firstIndex does not find, so the click does nothing.
    const QUuid clicked = id.typeId() == QMetaType::QUuid ? id.toUuid() : QUuid::fromString(id.toString());
    const auto row = m_gainVM->mediaList().firstIndex(clicked);
    if (row)
        apply(TavroListSelection::click(selectionRows(-1), *row, Qt::KeyboardModifiers(modifiers)));
}

TavroListSelection::Rows GainViewState::selectionRows(int currentRow) const
{
    TavroListSelection::Rows rows;
    rows.count = rowCount();
    rows.current = currentRow;
    // The anchor is kept as an id, so inserting or removing rows does not move it. It is turned
    // into the current row here, or -1 when it is unset or its entry has left.
    rows.anchor = m_anchor && m_gainVM ? m_gainVM->mediaList().firstIndex(*m_anchor).value_or(-1) : -1;
    rows.hasSelection = m_gainVM && !m_gainVM->mediaListObject()->isSelectionEmpty();
    return rows;
}

// Callers must have checked m_gainVM. It maps the outcome's rows to ids and applies them. For
// example, with {A,B} selected, a toggle of the rows of {B,C} leaves {A,C}.
void GainViewState::apply(const TavroListSelection::Outcome& outcome)
{
    using TavroListSelection::Change;
    const QList<GainItem>& items = m_gainVM->mediaList().items();
    // An anchor outside the list leaves the previous anchor in place.
    if (outcome.anchor >= 0 && outcome.anchor < items.size())
        m_anchor = items.at(outcome.anchor).id;
    QSet<QUuid> ids;
    for (const qint64 row : outcome.rows)
        ids.insert(items.at(row).id);
    switch (outcome.change) {
    case Change::only:
        setSelectedIDs(ids);
        break;
    case Change::add:
        setSelectedIDs(selectedIDs() + ids);
        break;
    case Change::toggle: {
        QSet<QUuid> selection = selectedIDs();
        for (const QUuid& id : ids)
            if (!selection.remove(id))
                selection.insert(id);
        setSelectedIDs(selection);
        break;
    }
    case Change::none:
        break;
    }
}

void GainViewState::selectAll()
{
    if (!m_gainVM)
        return;
    QSet<QUuid> all;
    for (const GainItem& item : m_gainVM->mediaList().items())
        all.insert(item.id);
    setSelectedIDs(all);
}

// A right-click on an already selected row keeps the whole selection for the menu. A right-click
// on an unselected row selects that row alone.
void GainViewState::contextClickRow(const QVariant& id)
{
    if (!m_gainVM)
        return;
    const QUuid clicked = id.typeId() == QMetaType::QUuid ? id.toUuid() : QUuid::fromString(id.toString());
    if (!m_gainVM->mediaList().containsItemID(clicked))
        return;
    if (!m_gainVM->mediaListObject()->isSelected(clicked))
        clickRow(clicked, Qt::NoModifier);
}

qint64 GainViewState::rowCount() const
{
    return m_gainVM ? m_gainVM->mediaList().count() : 0;
}

int GainViewState::listKeyPressed(int key, int modifiers, int currentRow)
{
    const auto keys = Qt::KeyboardModifiers(modifiers);
    const qint64 count = rowCount();
    // Clamps a stale current row to the last row, or to -1 on an empty list.
    if (currentRow >= count)
        currentRow = int(count) - 1;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        removeSelected();
        // The new current row is clamped to the shrunken list. For example, with five rows and
        // current row 4, removing two idle entries returns 2.
        return std::min<qint64>(currentRow, rowCount() - 1);
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (keys & Qt::ShiftModifier))) {
        if (currentRow >= 0)
            Q_EMIT rowMenuRequested(currentRow);
        return currentRow;
    }
    if (!m_gainVM)
        return KeyIgnored;
    const TavroListSelection::Outcome outcome = TavroListSelection::key(selectionRows(currentRow), key, keys);
    if (!outcome.handled)
        return KeyIgnored;
    apply(outcome);
    return int(outcome.current);
}

// Returns a valid current row unchanged. Otherwise it returns the first selected row, else row 0,
// and -1 for an empty list.
int GainViewState::rowOnFocus(int currentRow) const
{
    const qint64 count = rowCount();
    if (currentRow >= 0 && currentRow < count)
        return currentRow;
    if (count == 0)
        return -1;
    // Reached only with a nonzero count, which rowCount gives only when m_gainVM is set.
    const TavroList<GainItem>& list = m_gainVM->mediaList();
    for (qint64 i = 0; i < count; ++i)
        if (list.isSelected(list.items().at(i).id))
            return int(i);
    return 0;
}

void GainViewState::removeSelected()
{
    if (!m_gainVM)
        return;
    TavroList<GainItem>& list = m_gainVM->mediaList();
    const QSet<QUuid> chosen = m_gainVM->mediaListObject()->selection();
    // By id: another entry of the same file (equal by file) may still be exporting.
    QList<qint64> indexes;
    QSet<QUuid> removed;
    for (qint64 i = 0; i < list.count(); ++i) {
        const GainItem& item = list.items().at(i);
        // Running entries are skipped here. They stay in the list and stay selected.
        if (chosen.contains(item.id) && item.isIdle()) {
            indexes.append(i);
            removed.insert(item.id);
        }
    }
    if (indexes.isEmpty())
        return;
    // Grouped, so a single undo brings back every row removed by this call.
    TavroUndoManager* undo = list.undoMgr();
    if (undo)
        undo->beginUndoGrouping();
    // From the end, so the earlier indexes stay valid.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        list.removeAt(*it);
    if (undo)
        undo->endUndoGrouping();
    setSelectedIDs(chosen - removed);
}

bool GainViewState::canHandleDrop(const QList<QUrl>& urls) const
{
    return TavroImporter::canHandleDrop(urls);
}

bool GainViewState::handleDrop(const QList<QUrl>& urls)
{
    return m_gainVM && m_gainVM->handleDrop(urls);
}

// Static, so the editor and its state can be made apart in tests. It starts from the model's
// config, or the default one when there is no model. There is no apply-to-all callback for the
// window editor.
GainConfigEditor* GainViewState::makeConfigEditor(GainViewState* state, GainPresetStore& presetStore,
                                                  QObject* parent)
{
    const QPointer<GainViewState> view(state);
    auto* editor = new GainConfigEditor(
        presetStore, state->m_gainVM ? state->m_gainVM->config() : GainConfig(),
        [view](const GainConfig& config) {
            // Through a QPointer, so OK on an editor that outlives the state does nothing.
            if (view)
                view->windowConfigOK(config);
        },
        {}, parent);
    connect(editor, &GainConfigEditor::isPresentedChanged, state, [state, editor] {
        if (editor->isPresented())
            return;
        if (state->m_configEditor == editor)
            state->closeConfigEditor();
        // Only an editor parented to this state is deleted here; one made with another parent is
        // left to that parent.
        if (editor->parent() == state)
            editor->deleteLater();
    });
    return editor;
}

// OK applies the settings to this row only. The second callback applies them to every idle entry
// of the window.
GainConfigEditor* GainViewState::makeRowConfigEditor(GainViewModel* gainVM, GainItemVM* rowVM,
                                                     GainPresetStore& presetStore, QObject* parent)
{
    const auto item = rowVM->item();
    const QPointer<GainItemVM> row(rowVM);
    const QPointer<GainViewModel> window(gainVM);
    auto* editor = new GainConfigEditor(
        presetStore, item ? item->config : GainConfig(),
        [row](const GainConfig& config) {
            if (row)
                row->apply(config);
        },
        [window](const GainConfig& config) {
            if (window)
                window->applyToAll(config);
        },
        parent);
    // Closing the editor lowers the row's flag, and lowering the flag cancels the editor. The
    // isPresented and isPresentedConfig checks end that loop after one round.
    connect(editor, &GainConfigEditor::isPresentedChanged, rowVM, [editor, rowVM] {
        if (!editor->isPresented() && rowVM->isPresentedConfig())
            rowVM->setIsPresentedConfig(false);
    });
    connect(rowVM, &GainItemVM::isPresentedConfigChanged, editor, [editor, rowVM] {
        if (!rowVM->isPresentedConfig())
            editor->cancel();
    });
    return editor;
}

void GainViewState::rowConfigPresentedChanged(GainItemVM* row)
{
    // Lowering the flag closes the sheet through the editor's own connection.
    if (!row->isPresentedConfig() || (m_rowConfigEditor && m_rowConfigRow == row))
        return;
    // Only one row editor exists at a time; opening one for another row first closes the current
    // one.
    if (m_rowConfigEditor)
        m_rowConfigEditor->cancel(); // clears m_rowConfigEditor, below
    GainConfigEditor* editor = makeRowConfigEditor(m_gainVM, row, GainPresetStore::shared(), this);
    connect(editor, &GainConfigEditor::isPresentedChanged, this, [this, editor] {
        if (editor->isPresented())
            return;
        if (m_rowConfigEditor == editor) {
            m_rowConfigEditor = nullptr;
            m_rowConfigRow = nullptr;
            Q_EMIT rowConfigEditorChanged();
        }
        // Deferred because this runs inside the editor's own signal.
        editor->deleteLater();
    });
    m_rowConfigEditor = editor;
    m_rowConfigRow = row;
    Q_EMIT rowConfigEditorChanged();
}

// Also reached when the editor closes by its own buttons, so the flag is lowered and the view is
// told.
void GainViewState::closeConfigEditor()
{
    m_configEditor = nullptr;
    Q_EMIT configEditorChanged();
    if (m_isPresentedConfig) {
        m_isPresentedConfig = false;
        Q_EMIT isPresentedConfigChanged();
    }
}

// The model's settings are set, then stored, then applied to idle entries. A failed save does not
// stop them from being applied.
void GainViewState::windowConfigOK(const GainConfig& config)
{
    if (!m_gainVM)
        return;
    m_gainVM->setConfig(config);
    m_gainVM->saveConfig(); // a failed save shows the alert
    m_gainVM->applyToAll(config);
}

// The mode is computed once for the whole selection, and every selected entry that is still listed
// gets that same call.
void GainViewState::runToolbarAction()
{
    if (!m_gainVM)
        return;
    const ActionMode mode = actionMode();
    if (mode == ActionMode::none)
        return;
    // Each entry's own row view model, which holds the entry's export run.
    const QSet<QUuid> ids = selectedIDs();
    for (const QUuid& id : ids) {
        if (!m_gainVM->mediaList().containsItemID(id))
            continue;
        // Makes the row view model on first request if no view has asked for it yet.
        GainItemVM* row = m_gainVM->gainItemVM(id);
        if (mode == ActionMode::stop)
            row->stop();
        else
            row->start();
    }
}

void GainViewState::filesChosen(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    const QPointer<GainViewState> self(this);
    // Runs on the next event loop turn. The QPointer drops the work if this state is gone by then.
    QTimer::singleShot(0, this, [self, urls] {
        if (!self || !self->m_gainVM)
            return;
        const auto access = TavroBookmarkPlatform::fileSystem();
        QList<QUrl> readable;
        for (const QUrl& url : urls) {
            // A pipe or a device goes on to the import, which refuses it with a word.
            const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
            // Only existing, non-directory local paths for which access could be started are
            // imported. A remote URL gives an empty path and is dropped.
            if (info.exists() && !info.isDir() && access->startAccessing(url))
                readable.append(url);
        }
        if (!readable.isEmpty())
            self->m_gainVM->add(readable);
    });
}

void GainViewState::folderChosen(const QUrl& url)
{
    // Only an existing local directory whose access starts becomes the output folder; anything
    // else leaves the folder unchanged.
    if (!m_gainVM || !url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir() ||
        !TavroBookmarkPlatform::fileSystem()->startAccessing(url))
        return;
    m_gainVM->outDir()->setUrl(url);
}

void GainViewState::revealOutputFolder()
{
    if (!hasOutputFolder())
        return;
    m_gainVM->revealOutput(m_gainVM->outDir()->url(), GainExportHost::Output::folder);
}

QCoro::Task<> GainViewState::showFileImporter()
{
    // The state may be destroyed while the panel is open, so it is reached only through the
    // QPointer after the await.
    const QPointer<GainViewState> self(this);
    const QPointer<TavroPanelService> service = m_panelService;
    QList<QUrl> urls;
    // Without a panel service the list stays empty. The flag is still lowered and filesChosen
    // ignores the empty list.
    if (service)
        urls = co_await service->selectFiles(tr("Add Files"), tr("Add"), FFMpegService::nameFilters(),
                                             addPanelPlace(), TavroPanelService::musicFolder());
    if (!self)
        co_return;
    self->setIsPresentedFileImporter(false);
    self->filesChosen(urls);
}

QCoro::Task<> GainViewState::showFolderPicker()
{
    const QPointer<GainViewState> self(this);
    const QPointer<TavroPanelService> service = m_panelService;
    QList<QUrl> urls;
    if (service) {
        TavroPanelRequest::Options options;
        options.mode = TavroPanelRequest::OpenFolder;
        options.title = tr("Output Folder");
        options.acceptLabel = tr("Choose");
        options.place = outputFolderPanelPlace();
        // The panel opens in the last folder used for this place, with the current output folder
        // passed in when there is one.
        options.currentFolder =
            service->lastFolder(options.place, hasOutputFolder() ? m_gainVM->outDir()->url() : QUrl());
        urls = co_await service->show(options);
    }
    if (!self)
        co_return;
    self->setIsPresentedOutputFolderPicker(false);
    // Only the first chosen folder is used.
    if (!urls.isEmpty())
        self->folderChosen(urls.first());
}
