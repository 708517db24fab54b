#pragma once

#include "GainItem.h"
#include "GainSourceReplacer.h"
#include "PlatformError.h"
#include "engine/FFMpegRunner.h"
#include "media/TavroMediaInfo.h"
#include "media/TavroVolumeMeasure.h"
#include "transfer/TavroSlotLease.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class GainExportHost;
class QObject;
class TavroPartialFileLedger;

// One export of one entry, from its slot to its outcome. It reserves the output
// name, waits for the entry's previous run and for a slot, runs the entry's
// export into a hidden scratch file listed in the ledger while writing its
// progress into the list, proves the file complete (no write error, flushed,
// as long as owed; decoded in full when it replaces the source), then gives it
// its name, or puts it in place of the source when that is still the file that
// was read, records the outcome (the progress is full only then), removes an
// output of its own that did not complete, and gives back slot and name. A
// stopped run records nothing. The run keeps itself alive until its task has
// ended. Main thread only.
class GainExportRun : public std::enable_shared_from_this<GainExportRun> {
public:
    // A run of `item` with its output reserved now; none when there is nowhere
    // to write. Whether it replaces the source is decided here, for good.
    static std::shared_ptr<GainExportRun> prepare(GainExportHost& host, const GainItem& item);
    ~GainExportRun();
    GainExportRun(const GainExportRun&) = delete;
    GainExportRun& operator=(const GainExportRun&) = delete;

    // Starts the task and returns at once. `previous`, an earlier run of the same
    // entry that may still be ending, ends before this one takes a slot, so an
    // entry never has two tool runs at once.
    void start(std::shared_ptr<GainExportRun> previous = {});
    // From now on the run records nothing; its tool ends at once. The end of the
    // host stops it too.
    void stop();
    bool isStopped() const { return m_stop.stop_requested(); }
    bool hasEnded() const { return m_ended; }
    // Where the export goes: its name in the output folder, or the file it
    // replaces (a link's target). The tool writes a scratch name beside it.
    QUrl output() const { return m_output; }

    // Removes this run's unfinished output now, and that of the run it waits
    // for, for quitting: once the event loop has stopped, the run never gets to
    // its own end.
    void removePartialOutput();

private:
    // What proving the output found out about it.
    struct Proof {
        TavroMediaInfo info;
        TavroVolumeMeasure measure;
    };

    GainExportRun(GainExportHost& host, GainItem item, QUrl output, bool replaces);

    QCoro::Task<> run(std::shared_ptr<GainExportRun> previous);
    // The steps of run(), in their order.
    QCoro::Task<> waitForPrevious();
    QCoro::Task<TavroSlotLease> takeSlot();
    // What the output cannot keep of the source's audio (its codec, further
    // audio streams): a replacement refuses it before any tool runs, an export
    // into the output folder says it in the log.
    void checkAudioKept() const;
    // The same for its cover picture.
    void checkCoverKept() const;
    // What the output loses: thrown as `refusal` when it replaces the source,
    // else logged as `loss`.
    void refuseOrLog(const QString& refusal, const QString& loss) const;
    // Runs the tool into the scratch file; answers the media time it reported written.
    QCoro::Task<std::optional<double>> produce();
    // Writes the source's cover into the scratch file where the tool could not.
    QCoro::Task<> carryCover();
    // Throws unless the scratch file is flushed and complete: decoded in full
    // when it replaces the source; else by ffmpeg's `reported` media time and
    // the length its container states.
    QCoro::Task<Proof> prove(std::optional<double> reported);
    // The steps of prove(), in their order.
    void requireWritten() const;
    QCoro::Task<> flushOutput();
    // Decodes the scratch file in full, taking the row's progress on.
    QCoro::Task<TavroVolumeMeasure> decodeOutput();
    void requireReportedInFull(std::optional<double> reported, double frame) const;
    // Throws when the output's `length` falls short of what is owed by more
    // than one audio `frame` in seconds.
    void requireLength(double length, std::optional<double> reported, double frame) const;
    // The seconds of audio the source holds, and what of it the output owes:
    // no more than ffmpeg `reported` writing.
    double sourceSeconds() const;
    double owedSeconds(std::optional<double> reported) const;
    PlatformError incomplete(double written, double owed) const;
    QUrl scratchUrl() const;
    // For the proof's tool runs: they end once the run is stopped.
    ToolProgress untilStopped() const;
    QCoro::Task<> publishOrReplace();
    void recordOutcome(const std::exception_ptr& error, const std::optional<Proof>& proof);
    // Why the tool left no output to prove, naming the source and the folder.
    QString whyNoOutput() const;

    void write(const GainItem& item);
    // Shows `share` of the row done, never going back.
    void showShare(float share);
    // The ledger takes the scratch file's identity once the tool has made it.
    void confirmOutput();
    // The output has become a complete file or the source: no longer partial.
    void keepOutput();
    // Removes the run's unfinished output and strikes it off once it is gone; a
    // file that stays is left listed for the next start.
    void removeOwnOutput();
    void openScratchFolder();
    void closeScratchFolder();
    // The scratch folder's path now (it may have been renamed); empty when unknown.
    QString scratchFolderPath() const;
    // Gives the complete file in the output folder its final name, or the next
    // free one when that was taken meanwhile. Throws PlatformError.
    void publish();
    void releaseName();
    void end();

    GainExportHost* m_host;
    QPointer<QObject> m_hostAlive;
    QMetaObject::Connection m_hostGone;
    std::shared_ptr<TavroPartialFileLedger> m_ledger;
    GainItem m_entry;
    QUrl m_output;
    QString m_outputPath;
    // Where the tool writes: a hidden scratch name beside the output.
    QString m_scratchPath;
    // The scratch file's folder (O_PATH), held while the run owns a file there:
    // it finds the file after a rename and tells a folder put in its place.
    int m_scratchFolder = -1;
    bool m_replaces;
    std::stop_source m_stop;
    std::shared_ptr<GainExportRun> m_previous;
    // Wakes the run that waits for this one to end.
    std::function<void()> m_whenEnded;
    // The source as it was when the tool began to read it.
    std::optional<GainSourceReplacer::Identity> m_sourceRead;
    // A file at the scratch path is this run's own and not complete yet.
    bool m_ownsOutput = false;
    bool m_outputConfirmed = false;
    bool m_replaced = false;
    bool m_nameHeld = true;
    bool m_ended = false;
};
