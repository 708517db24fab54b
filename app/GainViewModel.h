#pragma once

#include "GainConfig.h"
#include "GainExportHost.h"
#include "GainItem.h"
#include "TavroList.h"
#include "dialogs/TavroAlertVM.h"
#include "dialogs/TavroProgressVM.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroRecentFiles.h"
#include "log/TavroLoggerModifier.h"
#include "transfer/TavroImportable.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class GainItemVM;
class GainPresetStore;
class TavroDefaults;
class TavroPartialFileLedger;
class TavroResourceProvider;

// The one model of the window: the file list, the export slots, the output
// folder, the window's settings, the replace switch, the recent files, the
// import's progress sheet and alert, and one row view model per entry.
// It imports files (as the importer's importable) and decides where each export
// is written. Main thread only.
class GainViewModel : public QObject, public TavroImportable<GainItem>, public GainExportHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(TavroListObject* mediaList READ mediaListObject CONSTANT)
    Q_PROPERTY(TavroProgressVM* progressVM READ progressVM CONSTANT)
    Q_PROPERTY(TavroAlertVM* alertVM READ alertVM CONSTANT)
    Q_PROPERTY(TavroOutputFolder* outDir READ outDir CONSTANT)
    Q_PROPERTY(TavroRecentFiles* recentFiles READ recentFiles CONSTANT)
    Q_PROPERTY(QString configSummary READ configSummary NOTIFY configChanged)
    Q_PROPERTY(bool replaceOriginalFile READ replaceOriginalFile WRITE setReplaceOriginalFile NOTIFY
                   replaceOriginalFileChanged)
    Q_PROPERTY(bool isPresentedMusicLibrary READ isPresentedMusicLibrary WRITE setIsPresentedMusicLibrary
                   NOTIFY isPresentedMusicLibraryChanged)
    Q_PROPERTY(bool isPresentedRecent READ isPresentedRecent WRITE setIsPresentedRecent NOTIFY
                   isPresentedRecentChanged)
    Q_PROPERTY(bool isPresentedLog READ isPresentedLog WRITE setIsPresentedLog NOTIFY isPresentedLogChanged)
    Q_PROPERTY(bool isCancelled READ isCancelled WRITE setIsCancelled NOTIFY isCancelledChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)

public:
    static constexpr const char* configKey = "user_select_gain_config_key";

    // What tests replace: the slot pool, the settings file, the ledger of files
    // being written, how many files an import makes at once and the preset store
    // whose failures the alert tells.
    struct Services {
        std::shared_ptr<TavroResourceProvider> resourceProvider; // default: a limiter sized for this machine
        TavroDefaults* defaults = nullptr;                       // default: the standard settings file
        std::shared_ptr<TavroPartialFileLedger> partialFiles = {}; // default: the application's ledger
        int importWidth = 0;                    // default: as many as this machine has export slots
        GainPresetStore* presetStore = nullptr; // default: the shared store
    };

    explicit GainViewModel(QObject* parent = nullptr);
    explicit GainViewModel(Services services, QObject* parent = nullptr);
    ~GainViewModel() override;

    QObject* hostObject() override { return this; }
    TavroList<GainItem>& mediaList() override { return *m_mediaList; }
    TavroListObject* mediaListObject() const override;
    std::shared_ptr<TavroResourceProvider> resourceProvider() const override { return m_resourceProvider; }
    std::shared_ptr<TavroPartialFileLedger> partialFiles() const override { return m_partialFiles; }
    TavroOutputFolder* outDir() const { return m_outDir; }
    TavroProgressVM* progressVM() const { return m_progressVM; }
    TavroAlertVM* alertVM() const { return m_alertVM; }
    TavroRecentFiles* recentFiles() const { return m_recentFiles; }
    TavroDefaults& defaults() const { return *m_defaults; }

    GainConfig config() const { return m_config; }
    void setConfig(const GainConfig& config);
    QString configSummary() const { return m_config.summaryText(); }

    bool replaceOriginalFile() const override { return m_replaceOriginalFile; }
    void setReplaceOriginalFile(bool replace);
    bool isPresentedMusicLibrary() const { return m_isPresentedMusicLibrary; }
    void setIsPresentedMusicLibrary(bool presented);
    bool isPresentedRecent() const { return m_isPresentedRecent; }
    void setIsPresentedRecent(bool presented);
    // Whether the log viewer is shown is kept by its presenter alone.
    bool isPresentedLog() const { return m_logPresenter && m_logPresenter->isPresented(); }
    void setIsPresentedLog(bool presented);
    // Opens the log viewer on the entry's last export failure.
    Q_INVOKABLE void showFailureDetails(const QString& id);
    // The log viewer's presenter that isPresentedLog reads and writes; the view
    // model's own until the application hands it the window's.
    void setLogPresenter(TavroLoggerModifier* presenter);
    TavroLoggerModifier* logPresenter() const { return m_logPresenter; }

    // The row view model of an entry, made on first request and kept for good.
    GainItemVM* gainItemVM(const QUuid& id);
    Q_INVOKABLE GainItemVM* gainItemVM(const QString& id);
    // Some entry is waiting or processing.
    bool isProcessing() const;

    // The importable.
    QCoro::Task<GainItem> makeItem(QUrl url) override;
    QCoro::Task<GainItem> makeItem(QUrl url, std::function<bool()> stopRequested) override;
    int maxConcurrentMakes() const override { return m_importWidth; }
    bool isListed(const QUrl& url) override;
    std::optional<GainItem> existingItem(const QUrl& url) override;
    void addItem(const GainItem& item) override;
    bool isCancelled() const override { return m_isCancelled; }
    void setIsCancelled(bool cancelled) override;
    Q_INVOKABLE void cancel();
    void importDidStart() override;
    void importProgress(float share) override;
    void importDidFinish(const QList<GainItem>& items, std::exception_ptr error,
                         const QList<QUrl>& chosen) override;

    // Imports the files and, once the import ends, remembers among the recent
    // ones those that were added.
    Q_INVOKABLE void add(const QList<QUrl>& urls);
    // Imports dropped files (not remembered); false when the drop holds none.
    Q_INVOKABLE bool handleDrop(const QList<QUrl>& urls);

    // Where the item's export goes: the file the source really is when replacing
    // (links followed), else a free name in the output folder, else nothing. The
    // path stays taken until releaseOutput(), so two exports never share one file.
    std::optional<QUrl> outputURL(const GainItem& item) override;
    QUrl nextFreeOutputURL(const GainItem& item, const QUrl& taken) override;
    void releaseOutput(const QUrl& url) override;
    void revealOutput(const QUrl& url, Output kind) override;

    // Stores the window's settings; a failure is shown in the alert.
    void saveConfig();
    // New settings for every idle entry, each reset; running ones keep theirs.
    void applyToAll(const GainConfig& config);

    // Stops every waiting or processing entry, ends their tools and removes what
    // they had written. For closing the window and quitting.
    void shutdown();

Q_SIGNALS:
    void configChanged();
    void replaceOriginalFileChanged();
    void isPresentedMusicLibraryChanged();
    void isPresentedRecentChanged();
    void isPresentedLogChanged();
    void isCancelledChanged();
    void isProcessingChanged();
    // A row's settings sheet is to open or close (its isPresentedConfig was set).
    void rowConfigPresentedChanged(GainItemVM* row);

private:
    void showStorageAlert(const QString& title, const QString& text, const QString& reason);

    TavroList<GainItem>* m_mediaList;
    std::shared_ptr<TavroResourceProvider> m_resourceProvider;
    std::shared_ptr<TavroPartialFileLedger> m_partialFiles;
    TavroDefaults* m_defaults;
    TavroOutputFolder* m_outDir;
    GainConfig m_config;
    bool m_replaceOriginalFile = false;
    TavroProgressVM* m_progressVM;
    TavroAlertVM* m_alertVM;
    TavroRecentFiles* m_recentFiles;
    int m_importWidth;
    bool m_isPresentedMusicLibrary = false;
    bool m_isPresentedRecent = false;
    QPointer<TavroLoggerModifier> m_logPresenter;
    // Never shrinks: an entry that leaves the list keeps its row view model, for
    // the window's life, so there is never a second one for its id. Dropping it
    // is not safe: views, the row menu and the row's sheet may still hold it
    // while the row goes away. Keeping it costs a small object per entry ever
    // listed, and its last run with that run's copy of the entry; its cover
    // leaves GainCovers with the entry.
    QHash<QUuid, GainItemVM*> m_gainItemVMs;
    bool m_isCancelled = false;
    bool m_wasProcessing = false;
    bool m_toldUnlistedFiles = false; // the ledger's first failed write was shown
    QSet<QString> m_reservedOutputs;
    QList<QList<QUrl>> m_importsToRemember; // the URLs of each add() not yet finished
};
