#include "GainExportRun.h"

#include "FFMpegService.h"
#include "GainExportHost.h"
#include "GainSourceReplacer.h"
#include "PlatformError.h"
#include "TavroError.h"
#include "TavroFileUtilities.h"
#include "TavroLogger.h"
#include "TavroPartialFileLedger.h"
#include "TavroPaths.h"
#include "TavroResourceProvider.h"
#include "TavroSlotLease.h"
#include "TavroWriteQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <cerrno>
#include <chrono>
#include <cstring>

using namespace std::chrono_literals;

namespace {

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void logFailure(const GainItem& item, const QString& message)
{
    TavroLogger::shared().log(QStringLiteral("[Gain] Export failed: ") + item.effectiveTitle() +
                                  QStringLiteral(" \u2014 ") + message,
                              TavroLogger::Level::error);
}

} // namespace

std::shared_ptr<GainExportRun> GainExportRun::prepare(GainExportHost& host, const GainItem& item)
{
    const auto output = host.outputURL(item);
    if (!output)
        return nullptr;
    return std::shared_ptr<GainExportRun>(new GainExportRun(host, item, *output, host.replaceOriginalFile()));
}

GainExportRun::GainExportRun(GainExportHost& host, GainItem item, QUrl output, bool replaces)
    : m_host(&host), m_hostAlive(host.hostObject()), m_ledger(host.partialFiles()), m_copy(std::move(item)),
      m_output(std::move(output)), m_outputPath(m_output.toLocalFile()),
      // A replacement's output is a scratch name already; an output in the folder
      // gets its final name only once it is complete.
      m_scratchPath(replaces ? m_outputPath : TavroPartialFileLedger::scratchPath(m_outputPath)),
      m_replaces(replaces)
{
}

GainExportRun::~GainExportRun()
{
    releaseName();
}

void GainExportRun::start(std::shared_ptr<GainExportRun> previous)
{
    run(std::move(previous));
}

void GainExportRun::stop()
{
    m_stop.request_stop();
}

bool GainExportRun::isStopped() const
{
    return m_stop.stop_requested() || !m_hostAlive;
}

void GainExportRun::write(const GainItem& item)
{
    if (!m_hostAlive)
        return;
    TavroList<GainItem>& list = m_host->mediaList();
    if (list.containsItemID(item.id))
        list.update(item);
}

void GainExportRun::keepOutput()
{
    if (std::exchange(m_ownsOutput, false))
        m_ledger->strike(m_scratchPath);
}

void GainExportRun::removeOwnOutput()
{
    if (!m_ownsOutput)
        return;
    QFile::remove(m_scratchPath);
    keepOutput();
}

void GainExportRun::publish()
{
    // Never over a file that took the name meanwhile: the next free name then.
    for (int attempt = 0;; ++attempt) {
        const int error = TavroFileUtilities::moveWithoutReplacing(m_scratchPath, m_outputPath);
        if (error == 0)
            return;
        if (error != EEXIST || attempt >= 100)
            throw PlatformError(
                QStringLiteral("Could not name %1: %2")
                    .arg(QFileInfo(m_outputPath).fileName(), QString::fromLocal8Bit(std::strerror(error))),
                QStringLiteral("POSIX"), error);
        m_output = m_host->nextFreeOutputURL(m_copy, m_output);
        m_outputPath = m_output.toLocalFile();
    }
}

void GainExportRun::removePartialOutput()
{
    removeOwnOutput();
    if (m_previous)
        m_previous->removePartialOutput();
}

void GainExportRun::releaseName()
{
    if (std::exchange(m_nameHeld, false) && m_hostAlive)
        m_host->releaseOutput(m_output);
}

void GainExportRun::end()
{
    removeOwnOutput();
    releaseName();
    m_previous.reset();
    m_ended = true;
}

QCoro::Task<> GainExportRun::run(std::shared_ptr<GainExportRun> previous)
{
    const auto keepAlive = shared_from_this();
    // Whatever way the task ends: an unfinished output of its own goes, the name
    // comes free and a later run of the entry may go on.
    struct Ending {
        GainExportRun& run;
        ~Ending() { run.end(); }
    } ending{*this};

    m_previous = std::move(previous);
    if (m_previous) {
        while (!m_previous->hasEnded() && !isStopped())
            co_await QCoro::sleepFor(200ms);
        // It may have measured a replaced source again meanwhile.
        if (const auto listed = m_hostAlive ? m_host->mediaList().item(m_copy.id) : std::nullopt) {
            m_copy.mediaInfo = listed->mediaInfo;
            m_copy.measureVolume = listed->measureVolume;
        }
    }

    TavroSlotLease slot;
    if (!isStopped()) {
        try {
            slot = co_await TavroSlotLease::acquire(m_host->resourceProvider(), m_stop.get_token());
        } catch (const TaskCancelled&) {
        }
    }
    if (isStopped())
        co_return;

    m_copy.state = TavroTaskState::processing;
    write(m_copy);
    // A file already at the scratch name is not this run's to remove.
    if (!entryExists(m_scratchPath)) {
        m_ownsOutput = true;
        // Listed in the ledger file before the tool can make it, without waiting on the main thread.
        QFuture<bool> listed = m_ledger->recordInBackground(m_scratchPath);
        co_await listed;
        if (isStopped())
            co_return;
    }
    std::exception_ptr error;
    bool replaced = false;
    try {
        // A named callback: GCC 12 mishandles a lambda temporary inside co_await.
        const ShareProgress progress = [this](float share) {
            // The tool makes the file; the ledger learns which file it is once it exists.
            if (m_ownsOutput)
                m_ledger->confirm(m_scratchPath);
            if (isStopped())
                return true;
            m_copy.progress = share;
            write(m_copy);
            return false;
        };
        const QUrl scratch = TavroPaths::fileUrl(m_scratchPath);
        co_await m_copy.exportTo(scratch, progress, m_stop.get_token());
        if (!isStopped() && m_replaces) {
            // A rename over an existing file makes the file system write the new
            // data out first: off the main thread.
            const QUrl source = m_copy.fileURL;
            QFuture<std::exception_ptr> swapped =
                TavroWriteQueue::shared().enqueue([source, scratch]() -> std::exception_ptr {
                    try {
                        GainSourceReplacer::replace(source, scratch);
                        return {};
                    } catch (...) {
                        return std::current_exception();
                    }
                });
            const std::exception_ptr failure = co_await swapped;
            if (failure)
                std::rethrow_exception(failure);
            replaced = true;
            keepOutput(); // it is the source now
        } else if (!isStopped()) {
            publish();
            keepOutput(); // complete, under its final name
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (isStopped()) {
        // A stop that came while the source was being swapped: the new audio is in
        // place, so its levels are measured again all the same.
        if (replaced && m_hostAlive)
            co_await measureReplacedSource();
        co_return;
    }

    m_copy.state = TavroTaskState::complete;
    if (error) {
        const QString message = localizedDescription(error);
        m_copy.errorMessage = message;
        logFailure(m_copy, message);
        removeOwnOutput();
    } else {
        m_copy.errorMessage.reset();
        m_copy.outputURL = m_replaces ? m_copy.fileURL : m_output;
        keepOutput();
        if (replaced && m_copy.config.type != GainType::ebu) {
            // The gain just applied moves both levels alike; measuring follows.
            const float applied = m_copy.gain();
            m_copy.measureVolume.mean += applied;
            m_copy.measureVolume.max += applied;
        }
    }
    write(m_copy);
    // Finished: the next entry may have the slot while the new source is measured.
    slot.release();
    releaseName();
    if (replaced)
        co_await measureReplacedSource();
}

QCoro::Task<> GainExportRun::measureReplacedSource()
{
    // The levels belong to the old audio; a second RMS or Peak export must not
    // apply the gain twice.
    const QUrl source = m_copy.fileURL;
    const ToolProgress noProgress;
    const std::shared_ptr<TavroPartialFileLedger> ledger = m_ledger;
    TavroMediaInfo info;
    TavroVolumeMeasure measure;
    try {
        info = co_await FFMpegService::probe(source, noProgress, ledger);
        measure = co_await FFMpegService::measureVolume(source);
    } catch (const std::exception& e) {
        TavroLogger::shared().log(QStringLiteral("[Gain] Could not measure ") + m_copy.effectiveTitle() +
                                      QStringLiteral(" again: ") + localizedDescription(e),
                                  TavroLogger::Level::warn);
        co_return;
    }
    if (!m_hostAlive)
        co_return;
    // Into the entry as it is now: settings or a reset made meanwhile stay.
    if (auto current = m_host->mediaList().item(m_copy.id)) {
        current->mediaInfo = info;
        current->measureVolume = measure;
        m_host->mediaList().update(*current);
    }
}
