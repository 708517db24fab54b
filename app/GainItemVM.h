#pragma once

#include "GainConfig.h"
#include "GainItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class GainExportHost;
class GainExportRun;

// One entry of the window's list, by id: starts its export (a GainExportRun,
// which waits for a slot, writes the progress and records the outcome), and
// stops, removes and re-configures it. Exactly one per id (the window's view
// model hands them out), because it holds the entry's current run.
class GainItemVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Handed out by GainViewModel")
    Q_PROPERTY(QString itemID READ itemIDText CONSTANT)
    Q_PROPERTY(bool isPresentedConfig READ isPresentedConfig WRITE setIsPresentedConfig NOTIFY
                   isPresentedConfigChanged)
    Q_PROPERTY(bool itemExists READ itemExists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString fileExtension READ fileExtension NOTIFY changed)
    Q_PROPERTY(QString rmsText READ rmsText NOTIFY changed)
    Q_PROPERTY(QString peakText READ peakText NOTIFY changed)
    Q_PROPERTY(QString configText READ configText NOTIFY changed)
    Q_PROPERTY(TaskState state READ state NOTIFY changed)
    Q_PROPERTY(float progress READ progress NOTIFY changed)
    Q_PROPERTY(bool isIdle READ isIdle NOTIFY changed)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY changed)
    // Listed and idle: its settings may be changed and it may be removed.
    Q_PROPERTY(bool isActionable READ isActionable NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY changed)
    // An image URL of the entry's cover picture; empty when it has none.
    Q_PROPERTY(QString coverSource READ coverSource NOTIFY changed)

public:
    // What the row shows: the entry's task state, with a complete entry split
    // by its outcome, and a missing entry (about to leave the list) apart.
    enum class TaskState { Missing, Ready, Waiting, Processing, Complete, Failed };
    Q_ENUM(TaskState)

    GainItemVM(GainExportHost* host, const QUuid& itemID);
    ~GainItemVM() override;

    GainExportHost* host() const { return m_host; }
    QUuid itemID() const { return m_itemID; }
    QString itemIDText() const { return m_itemID.toString(QUuid::WithoutBraces); }
    bool isPresentedConfig() const { return m_isPresentedConfig; }
    void setIsPresentedConfig(bool presented);
    // Raised by stop() and remove(), cleared by start().
    bool isCancelled() const { return m_isCancelled; }

    // The entry in the list, if it is still there.
    std::optional<GainItem> item() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void remove();
    void apply(const GainConfig& config);
    Q_INVOKABLE void showConfig();
    // Shows the entry's output file selected in the file manager, if it has one;
    // an alert says so when the desktop has nothing that can show it.
    Q_INVOKABLE void revealOutput();

    // Stops a waiting or processing entry for good; true when it was one. The
    // output of its tool is removed by removeAbandonedOutput().
    bool abandon();
    void removeAbandonedOutput();

    // Told by the window's view model when the list inserted, removed, replaced
    // or moved this entry.
    void entryChanged();

    // Row texts.
    bool itemExists() const { return item().has_value(); }
    QString title() const;
    QString fileExtension() const;
    QString rmsText() const;
    QString peakText() const;
    QString configText() const;
    TaskState state() const;
    float progress() const;
    bool isIdle() const;
    bool isFailed() const;
    bool isActionable() const;
    QString errorMessage() const;
    QString outputPath() const;
    QString coverSource() const;

Q_SIGNALS:
    // The entry changed in the list (changes of other entries are not told).
    void changed();
    void isPresentedConfigChanged();

private:
    // `read` of the listed entry, or `fallback` when it is gone.
    template <typename Read>
    auto fromItem(Read read, decltype(read(std::declval<const GainItem&>())) fallback) const
    {
        const auto current = item();
        return current ? read(*current) : fallback;
    }

    void write(const GainItem& item);
    // Keeps the listed entry's cover in GainCovers for coverSource, or drops it
    // when the entry has none or has left the list.
    void keepCover();

    GainExportHost* m_host;
    QUuid m_itemID;
    bool m_isPresentedConfig = false;
    bool m_isCancelled = false;
    // The latest export of the entry; stopped ones end on their own.
    std::shared_ptr<GainExportRun> m_run;
};
