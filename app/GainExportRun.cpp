#include "GainExportRun.h"

#include "GainExportHost.h"
#include "PlatformError.h"
#include "TavroError.h"
#include "TavroFileUtilities.h"
#include "TavroLogger.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"
#include "TavroWriteQueue.h"
#include "engine/CoverPictures.h"
#include "engine/FFMpegOutputArguments.h"
#include "engine/FFMpegProbe.h"
#include "engine/FFMpegRunner.h"
#include "engine/FFMpegVolume.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest audio frame an export writes: a FLAC block at 44.1 or 48 kHz.
// An MP3's stated duration also counts its encoder's padding, which is less.
constexpr double frameSamples = 4608;

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void logFailure(const GainItem& item, const QString& message)
{
    TavroLogger::shared().log(item.exportFailureLine(message), TavroLogger::Level::error);
}

// The seconds of audio a volumedetect pass over the first audio stream decoded.
std::optional<double> decodedSeconds(const TavroMediaInfo& info, const TavroVolumeMeasure& measure)
{
    const auto audio = info.firstStream(TavroStreamType::audio);
    if (!audio || audio->channels <= 0 || audio->sampleRate <= 0 || measure.totalSamples <= 0)
        return std::nullopt;
    return double(measure.totalSamples) / double(audio->channels * audio->sampleRate);
}

// The seconds of audio the container of a file states for its first audio stream.
std::optional<double> containerSeconds(const TavroMediaInfo& info)
{
    const auto audio = info.firstStream(TavroStreamType::audio);
    if (!audio || audio->sampleRate <= 0)
        return std::nullopt;
    const double seconds = audio->duration > 0 ? audio->duration : info.format.duration;
    return seconds > 0 ? std::optional<double>(seconds) : std::nullopt;
}

// The longest audio frame of a file's first audio stream, in seconds. Only for
// a stream whose sample rate is known.
double frameSeconds(const TavroMediaInfo& info)
{
    return frameSamples / double(info.firstStream(TavroStreamType::audio)->sampleRate);
}

// The most a row shows before it has completed.
constexpr float runningShareCap = 0.99f;

QString seconds(double value)
{
    return TavroNumbers::formatFixed(value, 2);
}

// Runs `job` on the write queue and rethrows what it threw.
QCoro::Task<> onWriteQueue(std::function<void()> job)
{
    QFuture<std::exception_ptr> done = TavroWriteQueue::shared().enqueue([job]() -> std::exception_ptr {
        try {
            job();
            return {};
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr failure = co_await done;
    if (failure)
        std::rethrow_exception(failure);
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
    : m_host(&host), m_hostAlive(host.hostObject()), m_ledger(host.partialFiles()), m_entry(std::move(item)),
      m_output(std::move(output)), m_outputPath(m_output.toLocalFile()),
      // Beside the destination, with its extension: a replacement takes the
      // container of the file it replaces, even through a link of another name.
      m_scratchPath(TavroPartialFileLedger::scratchPath(m_outputPath)), m_replaces(replaces)
{
    // The host's end stops the run; the stop source is shared, so the run may be gone by then.
    m_hostGone = QObject::connect(host.hostObject(), &QObject::destroyed,
                                  [stop = m_stop]() mutable { stop.request_stop(); });
}

GainExportRun::~GainExportRun()
{
    QObject::disconnect(m_hostGone);
    releaseName();
    closeScratchFolder();
}

void GainExportRun::start(std::shared_ptr<GainExportRun> previous)
{
    run(std::move(previous));
}

void GainExportRun::stop()
{
    m_stop.request_stop();
}

void GainExportRun::write(const GainItem& item)
{
    if (!m_hostAlive)
        return;
    TavroList<GainItem>& list = m_host->mediaList();
    if (list.containsItemID(item.id))
        list.update(item);
}

void GainExportRun::showShare(float share)
{
    // Only the row's end shows it full; a stopped run writes nothing more.
    share = std::min(share, runningShareCap);
    if (isStopped() || share <= m_entry.progress)
        return;
    m_entry.progress = share;
    write(m_entry);
}

void GainExportRun::confirmOutput()
{
    if (m_ownsOutput && !m_outputConfirmed)
        m_outputConfirmed = m_ledger->confirm(m_scratchPath);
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
    const QString name = QFileInfo(m_scratchPath).fileName();
    // Through the folder's handle, so a folder renamed meanwhile does not hide
    // the file; then by its path, should another folder have taken that path
    // before the tool made the file. The UUID in the name makes it this run's
    // wherever it is.
    int error = 0;
    QString stays; // where a file of this run is left
    if (m_scratchFolder >= 0 && ::unlinkat(m_scratchFolder, QFile::encodeName(name).constData(), 0) != 0 &&
        errno != ENOENT) {
        error = errno;
        const QString folder = scratchFolderPath();
        stays = folder.isEmpty() ? m_scratchPath : QDir(folder).filePath(name);
    } else if (::unlink(QFile::encodeName(m_scratchPath).constData()) != 0 && errno != ENOENT) {
        error = errno;
        stays = m_scratchPath;
    }
    if (error == 0) {
        keepOutput(); // gone: nothing left to clean up
        return;
    }
    // Still listed, so the next start tries again: under the folder's present
    // path, since a renamed folder's old one would find nothing there.
    m_ownsOutput = false;
    if (stays != m_scratchPath) {
        m_ledger->recordInBackground(stays);
        m_ledger->strike(m_scratchPath);
    }
    TavroLogger::shared().log(
        QStringLiteral("[Gain] Could not remove %1: %2; it is removed at the next start")
            .arg(stays, qt_error_string(error)),
        TavroLogger::Level::warn);
}

void GainExportRun::openScratchFolder()
{
    closeScratchFolder();
    m_scratchFolder = ::open(QFile::encodeName(QFileInfo(m_scratchPath).absolutePath()).constData(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void GainExportRun::closeScratchFolder()
{
    if (m_scratchFolder >= 0)
        ::close(std::exchange(m_scratchFolder, -1));
}

QString GainExportRun::scratchFolderPath() const
{
    if (m_scratchFolder < 0)
        return {};
    // Where the folder is now, as the kernel knows it.
    const QString link = QStringLiteral("/proc/self/fd/%1").arg(m_scratchFolder);
    const QString target = QFileInfo(link).symLinkTarget();
    return QFileInfo(target).isDir() ? target : QString();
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
        m_output = m_host->nextFreeOutputURL(m_entry, m_output);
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
    closeScratchFolder();
    releaseName();
    m_previous.reset();
    m_ended = true;
    if (const auto wake = std::exchange(m_whenEnded, nullptr))
        wake();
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
    co_await waitForPrevious();
    if (isStopped())
        co_return;
    const TavroSlotLease slot = co_await takeSlot();
    if (isStopped())
        co_return;

    m_entry.state = TavroTaskState::processing;
    write(m_entry);
    std::exception_ptr error;
    std::optional<Proof> proof;
    try {
        const std::optional<double> written = co_await produce();
        if (!isStopped())
            co_await carryCover();
        if (!isStopped())
            proof = co_await prove(written);
        if (!isStopped())
            co_await publishOrReplace();
    } catch (...) {
        error = std::current_exception();
    }
    recordOutcome(error, proof);
}

QCoro::Task<> GainExportRun::waitForPrevious()
{
    if (!m_previous)
        co_return;
    if (!m_previous->hasEnded() && !isStopped()) {
        // Woken by the previous run's end or by a stop, whichever comes first.
        QTimer wake;
        wake.setSingleShot(true);
        const auto alarm = [&wake] { wake.start(0); };
        m_previous->m_whenEnded = alarm;
        const std::stop_callback onStop(m_stop.get_token(), alarm);
        while (!m_previous->hasEnded() && !isStopped()) {
            wake.start(std::numeric_limits<int>::max());
            co_await wake;
        }
        m_previous->m_whenEnded = nullptr;
    }
    // It may have replaced the source meanwhile, with new levels.
    if (const auto listed = m_hostAlive ? m_host->mediaList().item(m_entry.id) : std::nullopt) {
        m_entry.mediaInfo = listed->mediaInfo;
        m_entry.measureVolume = listed->measureVolume;
    }
}

QCoro::Task<TavroSlotLease> GainExportRun::takeSlot()
{
    TavroSlotLease slot;
    if (isStopped() || !m_hostAlive)
        co_return slot;
    try {
        slot = co_await TavroSlotLease::acquire(m_host->resourceProvider(), m_stop.get_token());
    } catch (const TaskCancelled&) {
    }
    co_return slot;
}

void GainExportRun::checkAudioKept() const
{
    if (m_replaces) {
        const QString name = TavroPaths::lastPathComponent(m_entry.fileURL);
        if (const auto refusal = FFMpegService::replacementRefusal(m_entry.mediaInfo, name, m_output))
            throw PlatformError(*refusal);
        return;
    }
    for (const QString& change : FFMpegService::exportChanges(m_entry.mediaInfo, m_output))
        TavroLogger::shared().log(QStringLiteral("[Gain] %1: %2").arg(m_entry.effectiveTitle(), change),
                                  TavroLogger::Level::warn);
}

void GainExportRun::checkCoverKept() const
{
    if (CoverPictures::keepsCover(m_entry.mediaInfo, m_output))
        return;
    const QString extension = TavroPaths::pathExtension(m_outputPath);
    refuseOrLog(QStringLiteral("%1 holds a cover picture, which a .%2 file cannot keep; it was left as it is")
                    .arg(TavroPaths::lastPathComponent(m_entry.fileURL), extension),
                QStringLiteral("The export of %1 leaves out its cover picture, which a .%2 file cannot keep")
                    .arg(m_entry.effectiveTitle(), extension));
}

void GainExportRun::refuseOrLog(const QString& refusal, const QString& loss) const
{
    if (m_replaces)
        throw PlatformError(refusal);
    TavroLogger::shared().log(QStringLiteral("[Gain] ") + loss, TavroLogger::Level::warn);
}

QCoro::Task<std::optional<double>> GainExportRun::produce()
{
    checkAudioKept();
    checkCoverKept();
    if (m_replaces) {
        GainSourceReplacer::refuseUnchangeable(m_entry.fileURL);
        m_sourceRead = GainSourceReplacer::identityOf(m_outputPath);
    }
    // A file already at the scratch name is not this run's to remove.
    if (!entryExists(m_scratchPath)) {
        m_ownsOutput = true;
        // Held for the clean-up: the folder may be renamed while the tool writes.
        openScratchFolder();
        // Listed in the ledger file before the tool can make it, without waiting on the main thread.
        QFuture<bool> listed = m_ledger->recordInBackground(m_scratchPath);
        co_await listed;
        if (isStopped())
            co_return std::nullopt;
    }
    // A named callback: GCC 12 mishandles a lambda temporary inside co_await.
    const ShareProgress progress = [this](float share) {
        confirmOutput();
        m_entry.progress = share;
        write(m_entry);
        return false;
    };
    const QUrl scratch = TavroPaths::fileUrl(m_scratchPath);
    // The proof is still to come when the tool ends: the row is not full yet.
    const float toolRuns = GainItem::toolRunsShare(m_entry.mediaInfo, m_entry.config.type, m_replaces);
    const std::optional<double> written =
        co_await m_entry.exportReportingLength(scratch, progress, m_stop.get_token(), toolRuns);
    co_return written;
}

QCoro::Task<> GainExportRun::carryCover()
{
    if (!CoverPictures::writtenAfterTool(TavroPaths::fileUrl(m_scratchPath)))
        co_return;
    // Named callback: GCC 12 mishandles a lambda temporary inside co_await.
    const std::function<void()> carry = [source = m_entry.fileURL.toLocalFile(), info = m_entry.mediaInfo,
                                         scratch = m_scratchPath] {
        CoverPictures::carryCover(source, info, scratch);
    };
    try {
        co_await onWriteQueue(carry);
    } catch (const PlatformError& error) {
        refuseOrLog(QStringLiteral("The cover picture of %1 %2; it was left as it is")
                        .arg(TavroPaths::lastPathComponent(m_entry.fileURL), error.message()),
                    QStringLiteral("The export of %1 leaves out its cover picture, which %2")
                        .arg(m_entry.effectiveTitle(), error.message()));
    }
}

QCoro::Task<GainExportRun::Proof> GainExportRun::prove(std::optional<double> reported)
{
    requireWritten();
    co_await flushOutput();
    // A replaced entry takes on the new audio's probe and levels, so decoding
    // the output in full costs nothing extra there. A new file in the output
    // folder is vouched for by the tool's own report and its container instead.
    // Named arguments: GCC 12 mishandles temporaries inside co_await.
    const QUrl scratch = scratchUrl();
    const ToolProgress stopped = untilStopped();
    Proof proof;
    std::optional<double> length;
    if (m_replaces) {
        proof.info = co_await FFMpegService::probe(scratch, stopped, m_ledger);
        proof.measure = co_await decodeOutput();
        length = decodedSeconds(proof.info, proof.measure);
    } else {
        proof.info = co_await FFMpegService::probeStreams(scratch, stopped);
        length = containerSeconds(proof.info);
        // A container may state no length, or one estimated from the bitrate
        // (raw AAC's, far too short when the audio ends quietly): the decode
        // decides before the output is refused.
        if (!length || *length < owedSeconds(reported) - frameSeconds(proof.info)) {
            proof.measure = co_await decodeOutput();
            length = decodedSeconds(proof.info, proof.measure);
        }
    }
    if (!length)
        throw PlatformError(QStringLiteral("The export of %1 could not be measured")
                                .arg(TavroPaths::lastPathComponent(m_entry.fileURL)));
    const double frame = frameSeconds(proof.info);
    if (!m_replaces)
        requireReportedInFull(reported, frame);
    requireLength(*length, reported, frame);
    co_return proof;
}

void GainExportRun::requireWritten() const
{
    const QFileInfo produced(m_scratchPath);
    if (!produced.isFile() || produced.size() == 0)
        throw PlatformError(whyNoOutput(), QStringLiteral("POSIX"), ENODATA);
}

QCoro::Task<> GainExportRun::flushOutput()
{
    const QString scratchPath = m_scratchPath;
    // A named callback: GCC 12 mishandles a lambda temporary inside co_await.
    const std::function<void()> flush = [scratchPath] { GainSourceReplacer::flush(scratchPath); };
    co_await onWriteQueue(flush);
}

QUrl GainExportRun::scratchUrl() const
{
    return TavroPaths::fileUrl(m_scratchPath);
}

ToolProgress GainExportRun::untilStopped() const
{
    return [stop = m_stop.get_token()](double) { return stop.stop_requested(); };
}

QCoro::Task<TavroVolumeMeasure> GainExportRun::decodeOutput()
{
    // The decode takes the row's progress from where the tool runs left it.
    const double duration = FFMpegService::workDuration(m_entry.mediaInfo);
    const float from = m_entry.progress;
    const ToolPosition decoded = [this, duration, from](double seconds) {
        if (duration > 0)
            showShare(from + (1.0f - from) * float(std::clamp(seconds / duration, 0.0, 1.0)));
    };
    const QUrl scratch = scratchUrl();
    const ToolProgress stopped = untilStopped();
    const TavroVolumeMeasure measure = co_await FFMpegService::measureVolume(scratch, stopped, decoded);
    co_return measure;
}

void GainExportRun::requireReportedInFull(std::optional<double> reported, double frame) const
{
    // ffmpeg's last report tells how far it wrote: short of what the source
    // holds, it ended early, though it said nothing and exited 0.
    const double owed = sourceSeconds();
    if (reported && owed > 0 && *reported < owed - frame)
        throw incomplete(*reported, owed);
}

void GainExportRun::requireLength(double length, std::optional<double> reported, double frame) const
{
    const double stated = FFMpegService::audioDuration(m_entry.mediaInfo);
    const double owed = owedSeconds(reported);
    if (length < owed - frame)
        throw incomplete(length, owed);
    const auto readable = decodedSeconds(m_entry.mediaInfo, m_entry.measureVolume);
    const double whole = std::max(stated, readable.value_or(0.0));
    if (whole > 0 && length < whole - frame) {
        const QString lost = seconds(whole - length);
        if (m_replaces)
            throw PlatformError(
                QStringLiteral("The export of %1 is %2 s shorter than the file; it was left as it is")
                    .arg(TavroPaths::lastPathComponent(m_entry.fileURL), lost));
        TavroLogger::shared().log(QStringLiteral("[Gain] The export of %1 is %2 s shorter than its source")
                                      .arg(m_entry.effectiveTitle(), lost),
                                  TavroLogger::Level::warn);
    }
}

double GainExportRun::sourceSeconds() const
{
    // The source's length as stated, or as far as it decoded when it was
    // measured: a damaged stretch decodes to nothing, though ffmpeg's reported
    // time runs on across it.
    return decodedSeconds(m_entry.mediaInfo, m_entry.measureVolume)
        .value_or(FFMpegService::audioDuration(m_entry.mediaInfo));
}

double GainExportRun::owedSeconds(std::optional<double> reported) const
{
    const double source = sourceSeconds();
    if (!reported)
        return source;
    return source > 0 ? std::min(source, *reported) : *reported;
}

PlatformError GainExportRun::incomplete(double written, double owed) const
{
    return PlatformError(
        QStringLiteral("The export of %1 is incomplete: %2 of %3 s written")
            .arg(TavroPaths::lastPathComponent(m_entry.fileURL), seconds(written), seconds(owed)));
}

QString GainExportRun::whyNoOutput() const
{
    const QString name = TavroPaths::lastPathComponent(m_entry.fileURL);
    const QString folderPath = QFileInfo(m_scratchPath).absolutePath();
    const QString folder = QFileInfo(folderPath).fileName();
    // The tool writes on into a folder that was moved: the file is then elsewhere.
    const auto now = GainSourceReplacer::identityOf(folderPath);
    if (!now)
        return QStringLiteral("The export of %1 was lost: its folder \u201c%2\u201d was moved, renamed or "
                              "removed while it was written")
            .arg(name, folder);
    struct stat held {};
    if (m_scratchFolder >= 0 && ::fstat(m_scratchFolder, &held) == 0 &&
        (now->device != quint64(held.st_dev) || now->inode != quint64(held.st_ino)))
        return QStringLiteral("The export of %1 was lost: its folder \u201c%2\u201d was replaced by another "
                              "while it was written")
            .arg(name, folder);
    if (entryExists(m_scratchPath))
        return QStringLiteral("The export of %1 is empty: ffmpeg reported no error but wrote nothing")
            .arg(name);
    return QStringLiteral("The export of %1 was not written: ffmpeg reported no error but made no file")
        .arg(name);
}

QCoro::Task<> GainExportRun::publishOrReplace()
{
    if (!m_replaces) {
        publish();
        keepOutput(); // complete, under its final name
        co_return;
    }
    // A rename over an existing file makes the file system write the new data
    // out first: off the main thread.
    const QUrl source = m_entry.fileURL;
    const QUrl scratch = TavroPaths::fileUrl(m_scratchPath);
    const auto read = m_sourceRead;
    const std::function<void()> swap = [source, scratch, read] {
        GainSourceReplacer::replace(source, scratch, read);
    };
    co_await onWriteQueue(swap);
    m_replaced = true;
    keepOutput(); // it is the source now
}

void GainExportRun::recordOutcome(const std::exception_ptr& error, const std::optional<Proof>& proof)
{
    if (m_replaced && proof) {
        // The levels belong to the new audio now: a second RMS or Peak export
        // must not apply the gain twice.
        m_entry.mediaInfo = proof->info;
        m_entry.measureVolume = proof->measure;
    }
    if (isStopped()) {
        // A stop that came while the source was being swapped: the new audio is
        // in place, so the entry as it is now takes its levels all the same.
        if (m_replaced && m_hostAlive)
            if (auto current = m_host->mediaList().item(m_entry.id)) {
                current->mediaInfo = m_entry.mediaInfo;
                current->measureVolume = m_entry.measureVolume;
                m_host->mediaList().update(*current);
            }
        return;
    }
    m_entry.state = TavroTaskState::complete;
    if (error) {
        const QString message = localizedDescription(error);
        m_entry.errorMessage = message;
        logFailure(m_entry, message);
        removeOwnOutput();
    } else {
        m_entry.errorMessage.reset();
        m_entry.outputURL = m_replaces ? m_entry.fileURL : m_output;
        m_entry.progress = 1;
    }
    write(m_entry);
}
