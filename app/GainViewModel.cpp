/*
 * Holds one window's gain list: its entries, settings, output folder, recent files, and progress,
 * alert and log sheets. Each entry's row view model is made once per id, cached, and told only of
 * changes to its own entry. add() records the chosen URLs so that importDidFinish can put what was
 * added into the recent files and name the files an import did not reach. Output paths are
 * reserved in m_reservedOutputs between outputURL() or nextFreeOutputURL() and releaseOutput(), so
 * that exports running together never get the same name. shutdown() abandons running rows before
 * ending their tools.
 */
#include "GainViewModel.h"

#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainSourceReplacer.h"
#include "TavroDefaults.h"
#include "TavroError.h"
#include "TavroFileUtilities.h"
#include "TavroPaths.h"
#include "TavroPersistence.h"
#include "dialogs/TavroAlertVM.h"
#include "dialogs/TavroProgressVM.h"
#include "engine/FFMpegProbe.h"
#include "engine/FFMpegRunner.h"
#include "engine/FFMpegVolume.h"
#include "engine/ToolProcessRegistry.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroPartialFileLedger.h"
#include "kept/TavroRecentFiles.h"
#include "panels/TavroWorkspace.h"
#include "transfer/TavroImporter.h"
#include "transfer/TavroResourceLimiter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <utility>

// With empty Services, each service falls back to its default below.
GainViewModel::GainViewModel(QObject* parent) : GainViewModel(Services{}, parent) {}

// Each service in Services is used when set; otherwise the defaults apply. m_outDir and
// m_recentFiles read *m_defaults, so they rely on m_defaults being initialised first. An
// importWidth of zero or less gives the default count.
GainViewModel::GainViewModel(Services services, QObject* parent)
    : QObject(parent), m_mediaList(new TavroList<GainItem>(this)),
      m_resourceProvider(services.resourceProvider
                             ? services.resourceProvider
                             : std::make_shared<TavroResourceLimiter>(TavroResourceLimiter::defaultCount())),
      m_partialFiles(services.partialFiles ? services.partialFiles : TavroPartialFileLedger::shared()),
      m_defaults(services.defaults ? services.defaults : &TavroDefaults::standard()),
      m_outDir(new TavroOutputFolder(QStringLiteral("output_transcoding_media_folder"),
                                     QStringLiteral("user_select_url_key"), *m_defaults, this)),
      m_progressVM(new TavroProgressVM(this)), m_alertVM(new TavroAlertVM(this)),
      m_recentFiles(new TavroRecentFiles(200, QStringLiteral("Tavro_Gain_Recent"), *m_defaults, this)),
      m_importWidth(services.importWidth > 0 ? services.importWidth : TavroResourceLimiter::defaultCount())
{
    // A presenter of its own, parented to this, so the log sheet works before any other presenter
    // is set; setLogPresenter deletes it once it is replaced.
    setLogPresenter(new TavroLoggerModifier(this));
    // m_config keeps its initial value unless a stored config loads.
    if (const auto stored =
            TavroPersistence::load<GainConfig>(QString::fromLatin1(configKey), false, *m_defaults))
        m_config = *stored;
    // Either the injected store or the shared one. A read failure is reported once, here at
    // construction.
    GainPresetStore& presets = services.presetStore ? *services.presetStore : GainPresetStore::shared();
    if (!presets.loadFailure().isEmpty())
        showStorageAlert(QStringLiteral("Presets Could Not Be Read"),
                         QStringLiteral("Your saved presets could not be read, so the list of presets starts "
                                        "empty. They are kept aside in the settings file when you next save "
                                        "a preset."),
                         presets.loadFailure());
    connect(&presets, &GainPresetStore::saveFailed, this, [this](const QString& reason) {
        showStorageAlert(QStringLiteral("Presets Not Saved"),
                         QStringLiteral("Your presets could not be saved, so this change is lost when the "
                                        "application quits."),
                         reason);
    });
    // Told once: every export after it meets the same fault, and each goes on.
    connect(m_partialFiles.get(), &TavroPartialFileLedger::unwritten, this, [this](const QString& reason) {
        // std::exchange returns the old flag and raises it. Nothing here lowers it again, so only
        // the first unwritten signal raises an alert.
        if (std::exchange(m_toldUnlistedFiles, true))
            return;
        showStorageAlert(QStringLiteral("Unfinished Files Not Listed"),
                         QStringLiteral("The list of files that exports are still writing could not be "
                                        "saved. Exports go on, but should the application end during one, "
                                        "its unfinished hidden file would be left behind."),
                         reason);
    });
    // Each row hears of its own entry only, so a progress write redraws one row.
    connect(m_mediaList, &TavroListObject::elementsChanged, this, [this](const QSet<QUuid>& ids) {
        // Ids with no row view model made yet are skipped: value() gives null.
        for (const QUuid& id : ids)
            if (GainItemVM* row = m_gainItemVMs.value(id))
                row->entryChanged();
    });
    // isProcessingChanged fires only when the answer flips, tracked in m_wasProcessing, not on
    // every list change.
    connect(m_mediaList, &TavroListObject::itemsChanged, this, [this] {
        const bool processing = isProcessing();
        if (processing != m_wasProcessing) {
            m_wasProcessing = processing;
            Q_EMIT isProcessingChanged();
        }
    });
}

GainViewModel::~GainViewModel() = default;

TavroListObject* GainViewModel::mediaListObject() const
{
    return m_mediaList;
}

// Like the setters below, this emits only when the value really changes.
void GainViewModel::setConfig(const GainConfig& config)
{
    if (config == m_config)
        return;
    m_config = config;
    Q_EMIT configChanged();
}

void GainViewModel::setReplaceOriginalFile(bool replace)
{
    if (replace == m_replaceOriginalFile)
        return;
    m_replaceOriginalFile = replace;
    Q_EMIT replaceOriginalFileChanged();
}

void GainViewModel::setIsPresentedMusicLibrary(bool presented)
{
    if (presented == m_isPresentedMusicLibrary)
        return;
    m_isPresentedMusicLibrary = presented;
    Q_EMIT isPresentedMusicLibraryChanged();
}

void GainViewModel::setIsPresentedRecent(bool presented)
{
    if (presented == m_isPresentedRecent)
        return;
    m_isPresentedRecent = presented;
    Q_EMIT isPresentedRecentChanged();
}

void GainViewModel::setIsPresentedLog(bool presented)
{
    // With no presenter, nothing happens.
    if (m_logPresenter)
        m_logPresenter->setIsPresented(presented);
}

void GainViewModel::showFailureDetails(const QString& id)
{
    if (!m_logPresenter)
        return;
    // An unknown or malformed id finds no item. The message is then empty and presentAt gets an
    // empty line.
    const auto item = m_mediaList->item(QUuid::fromString(id));
    // The first line of the logged entry: the message may run on in further lines.
    const QString message =
        item && item->errorMessage ? item->errorMessage->section(QLatin1Char('\n'), 0, 0) : QString();
    m_logPresenter->presentAt(message.isEmpty() ? QString() : item->exportFailureLine(message));
}

void GainViewModel::setLogPresenter(TavroLoggerModifier* presenter)
{
    // Setting the same presenter again changes nothing.
    if (presenter == m_logPresenter)
        return;
    const bool was = isPresentedLog();
    if (m_logPresenter) {
        disconnect(m_logPresenter, nullptr, this, nullptr);
        // Only a presenter this object parents is deleted. One passed in with another parent stays
        // alive, just disconnected.
        if (m_logPresenter->parent() == this) // the stand-in made at construction
            m_logPresenter->deleteLater();
    }
    m_logPresenter = presenter;
    if (m_logPresenter)
        connect(m_logPresenter, &TavroSheetVM::isPresentedChanged, this,
                &GainViewModel::isPresentedLogChanged);
    // isPresentedLogChanged is emitted only when the old and new presenters differ in whether they
    // are presented.
    if (isPresentedLog() != was)
        Q_EMIT isPresentedLogChanged();
}

GainItemVM* GainViewModel::gainItemVM(const QUuid& id)
{
    // Repeated calls for one id return the same pointer.
    if (GainItemVM* cached = m_gainItemVMs.value(id))
        return cached;
    auto* vm = new GainItemVM(this, id); // parented: QML never takes it over
    m_gainItemVMs.insert(id, vm);
    // The view presents the sheet, so it outlives the row's delegate.
    connect(vm, &GainItemVM::isPresentedConfigChanged, this,
            [this, vm] { Q_EMIT rowConfigPresentedChanged(vm); });
    return vm;
}

GainItemVM* GainViewModel::gainItemVM(const QString& id)
{
    // An unparseable string gives the null QUuid, and so the view model cached under it.
    return gainItemVM(QUuid::fromString(id));
}

bool GainViewModel::isProcessing() const
{
    const auto& items = m_mediaList->items();
    // True while any entry is waiting or processing; an empty list gives false.
    return std::any_of(items.begin(), items.end(), [](const GainItem& item) {
        return item.state == TavroTaskState::waiting || item.state == TavroTaskState::processing;
    });
}

QCoro::Task<GainItem> GainViewModel::makeItem(QUrl url)
{
    // No stop callback: only the view model's destruction stops it.
    return makeItem(std::move(url), {});
}

QCoro::Task<GainItem> GainViewModel::makeItem(QUrl url, std::function<bool()> stopRequested)
{
    const QPointer<GainViewModel> self(this);
    ToolProgress progress;
    // The progress callback answers true when the view model is gone or a stop was asked for.
    // Without stopRequested it stays empty.
    if (stopRequested)
        progress = [self, stopRequested](double) { return !self || stopRequested(); };
    // Checked between the tools too, so a stopped make starts no further tool.
    const auto stopped = [&] { return !self || (stopRequested && stopRequested()); };
    if (stopped())
        throw TavroError::userCancelled();
    TavroImporter::checkSource(url);
    TavroMediaInfo info;
    TavroVolumeMeasure measure;
    std::exception_ptr failure;
    try {
        // Failures from either tool, and the cancel thrown between them, pass through
        // TavroImporter::sourceFailure and are rethrown once the handler has ended.
        info = co_await FFMpegService::probe(url, progress, m_partialFiles);
        if (stopped())
            throw TavroError::userCancelled();
        measure = co_await FFMpegService::measureVolume(url, progress);
    } catch (...) {
        failure = TavroImporter::sourceFailure(std::current_exception(), url);
    }
    if (failure)
        std::rethrow_exception(failure);
    // m_config is read below, so the object must still exist after the awaits.
    if (!self) // the window went away while the tools ran
        throw TavroError::userCancelled();
    // The entry gets the settings in force when the tools finish, not those at the start.
    co_return GainItem(url, info, measure, m_config);
}

bool GainViewModel::isListed(const QUrl& url)
{
    return m_mediaList->contains(url);
}

std::optional<GainItem> GainViewModel::existingItem(const QUrl& url)
{
    return m_mediaList->item(url);
}

void GainViewModel::addItem(const GainItem& item)
{
    // An item whose ids are already listed is dropped without notice.
    if (!m_mediaList->containsSameIDs(item))
        m_mediaList->append(item);
}

void GainViewModel::setIsCancelled(bool cancelled)
{
    if (cancelled == m_isCancelled)
        return;
    m_isCancelled = cancelled;
    Q_EMIT isCancelledChanged();
}

void GainViewModel::cancel()
{
    setIsCancelled(true);
}

void GainViewModel::importDidStart()
{
    setIsCancelled(false);
    // Lowering the flag first keeps an earlier cancel from stopping this import; the progress
    // sheet's cancel raises it.
    m_progressVM->show([this] { cancel(); });
}

void GainViewModel::importProgress(float share)
{
    m_progressVM->update(share);
}

namespace {

bool isCancellation(const std::exception_ptr& error)
{
    // Only a TavroError of kind userCancelled counts; any other exception does not.
    try {
        std::rethrow_exception(error);
    } catch (const TavroError& e) {
        return e.kind() == TavroError::Kind::userCancelled;
    } catch (...) {
        return false;
    }
}

// "a.wav, b.wav, c.wav, d.wav, e.wav and 3 more": the files' names, in order.
QString namesOf(const QList<QUrl>& urls)
{
    // Example: eight names give the first five, then " and 3 more".
    constexpr qsizetype shown = 5;
    QStringList names;
    for (const QUrl& url : urls)
        names.append(TavroPaths::lastPathComponent(url));
    if (names.size() <= shown)
        return names.join(QStringLiteral(", "));
    return names.first(shown).join(QStringLiteral(", ")) +
           GainViewModel::tr(" and %1 more").arg(names.size() - shown);
}

// `urls` in order, each file once.
QList<QUrl> distinct(const QList<QUrl>& urls)
{
    QList<QUrl> once;
    QSet<QUrl> seen;
    for (const QUrl& url : urls)
        if (!seen.contains(url)) {
            seen.insert(url);
            once.append(url);
        }
    return once;
}

} // namespace

void GainViewModel::importDidFinish(const QList<GainItem>& items, std::exception_ptr error,
                                    const QList<QUrl>& chosen)
{
    // Only what was added is remembered, and only for the Add panel's imports.
    if (const qsizetype at = m_importsToRemember.indexOf(chosen); at >= 0) {
        m_importsToRemember.removeAt(at);
        if (!items.isEmpty())
            m_recentFiles->add(chosen.first(items.size()));
    }
    // Hidden on every path, before the early return.
    m_progressVM->hide();
    // A cancel is the user's own doing, not a failure: what was added stays, and
    // nothing needs telling.
    if (!error || isCancellation(error))
        return;
    QString message = localizedDescription(error);
    // An import stops at the first file that fails, which is the one after the
    // items it gathered: the user has to know which files to add again. Each
    // file is counted and named once, however often it was chosen.
    const QList<QUrl> files = distinct(chosen);
    // Example: chosen [a, b, c, d] with one item gives stopper b and untried c and d: "The import
    // stopped at b. The 2 files after it were not tried: c, d". Chosen [a, a] is one distinct
    // file, so no detail is added.
    if (items.size() < chosen.size() && files.size() > 1) {
        const QList<QUrl> addedList = chosen.first(items.size());
        const QSet<QUrl> added(addedList.begin(), addedList.end());
        // In range, because items.size() < chosen.size() here.
        const QUrl stopper = chosen.at(items.size());
        // A file neither added nor the one that stopped it comes only after it.
        QList<QUrl> untried;
        for (const QUrl& url : files)
            if (url != stopper && !added.contains(url))
                untried.append(url);
        message += QStringLiteral("\n\n") +
                   tr("The import stopped at %1.").arg(TavroPaths::lastPathComponent(stopper));
        if (untried.size() == 1)
            message += QLatin1Char(' ') + tr("The file after it was not tried: %1").arg(namesOf(untried));
        else if (untried.size() > 1)
            message += QLatin1Char(' ') + tr("The %1 files after it were not tried: %2")
                                              .arg(QString::number(untried.size()), namesOf(untried));
    }
    m_alertVM->show(QStringLiteral("Import Failed"), message);
}

void GainViewModel::add(const QList<QUrl>& urls)
{
    // Empty lists are neither imported nor recorded.
    if (urls.isEmpty())
        return;
    m_importsToRemember.append(urls);
    TavroImporter::importURLs(urls, this);
}

bool GainViewModel::handleDrop(const QList<QUrl>& urls)
{
    // Drops are not recorded in m_importsToRemember, so dropped files never reach the recent
    // files.
    return TavroImporter::handleDrop(urls, this);
}

std::optional<QUrl> GainViewModel::outputURL(const GainItem& item)
{
    QUrl url;
    // The replace mode needs no output folder. Without replace and without a folder, there is no
    // output.
    if (m_replaceOriginalFile) {
        // The file replaced is the one a link points to.
        url = TavroPaths::fileUrl(GainSourceReplacer::targetPath(item.fileURL));
    } else {
        if (!m_outDir->hasUrl())
            return std::nullopt;
        url = TavroFileUtilities::uniqueFileURL(m_outDir->url(), item.effectiveTitle(), item.fileExtension(),
                                                m_reservedOutputs);
    }
    // Reserved in both modes until releaseOutput(), so uniqueFileURL steers other exports away
    // from it.
    m_reservedOutputs.insert(url.toLocalFile());
    return url;
}

QUrl GainViewModel::nextFreeOutputURL(const GainItem& item, const QUrl& taken)
{
    // taken's reservation is dropped, and a new name is sought in taken's folder.
    releaseOutput(taken);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(taken.toLocalFile()).absolutePath());
    const QUrl url = TavroFileUtilities::uniqueFileURL(folder, item.effectiveTitle(), item.fileExtension(),
                                                       m_reservedOutputs);
    m_reservedOutputs.insert(url.toLocalFile());
    return url;
}

void GainViewModel::releaseOutput(const QUrl& url)
{
    m_reservedOutputs.remove(url.toLocalFile());
}

void GainViewModel::revealOutput(const QUrl& url, Output kind)
{
    const bool folder = kind == Output::folder;
    const QString title =
        folder ? QStringLiteral("Cannot Show Output Folder") : QStringLiteral("Cannot Show Output File");
    const QString message =
        QStringLiteral("No file manager or folder opener is available. ") +
        (folder ? QStringLiteral("The folder is at:\n") : QStringLiteral("The file is at:\n")) +
        url.toLocalFile();
    // The failure may come later, from the file manager's answer.
    const QPointer<GainViewModel> self(this);
    // The alert comes only if the workspace calls back. The QPointer stops it once this view model
    // is gone.
    TavroWorkspace::shared().activateFileViewerSelectingURLs({url}, [self, title, message] {
        if (self)
            self->m_alertVM->show(title, message);
    });
}

void GainViewModel::saveConfig()
{
    QString reason;
    if (!TavroPersistence::save(m_config, QString::fromLatin1(configKey), false, *m_defaults, &reason))
        showStorageAlert(QStringLiteral("Settings Not Saved"),
                         QStringLiteral("Your settings could not be saved, so they are lost when the "
                                        "application quits."),
                         reason);
}

void GainViewModel::showStorageAlert(const QString& title, const QString& text, const QString& reason)
{
    // A non-empty reason follows the text after a blank line.
    m_alertVM->show(title, reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason);
}

void GainViewModel::applyToAll(const GainConfig& config)
{
    QList<GainItem> items = m_mediaList->items();
    for (GainItem& item : items) {
        // Busy entries keep their settings. Idle ones get the new settings and are reset, and the
        // whole list is written back in one setItems().
        if (!item.isIdle())
            continue;
        item.config = config;
        item.reset();
    }
    m_mediaList->setItems(items);
}

void GainViewModel::shutdown()
{
    QList<GainItemVM*> running;
    // abandon() answering true marks the rows with a run still going; only their outputs are
    // removed below.
    for (GainItemVM* vm : std::as_const(m_gainItemVMs))
        if (vm->abandon())
            running.append(vm);
    // A stopped run ends its tool and removes its output from the event loop,
    // which does not turn again once the application quits.
    ToolProcessRegistry::shared().terminateAll();
    // Done directly, after the tools have ended, since no further event-loop turn would do it.
    for (GainItemVM* vm : std::as_const(running))
        vm->removeAbandonedOutput();
}
