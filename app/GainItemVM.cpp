#include "GainItemVM.h"

#include "FFMpegService.h"
#include "GainSourceReplacer.h"
#include "GainViewModel.h"
#include "TavroError.h"
#include "TavroLogger.h"
#include "TavroResourceProvider.h"

#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorotimer.h>

#include <chrono>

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

GainItemVM::GainItemVM(GainViewModel* viewModel, const QUuid& itemID)
    : QObject(viewModel), m_viewModel(viewModel), m_itemID(itemID)
{
}

void GainItemVM::setIsPresentedConfig(bool presented)
{
    m_isPresentedConfig = presented;
    Q_EMIT isPresentedConfigChanged();
}

std::optional<GainItem> GainItemVM::item() const
{
    return m_viewModel->mediaList().item(m_itemID);
}

QImage GainItemVM::artwork() const
{
    if (const auto current = item(); current && current->mediaInfo.artwork) {
        const QImage image = QImage::fromData(*current->mediaInfo.artwork);
        if (!image.isNull())
            return image;
    }
    return QImage(QStringLiteral(":/Gain/icons/music-note.svg"));
}

void GainItemVM::write(const GainItem& item)
{
    if (m_viewModel->mediaList().containsItemID(item.id))
        m_viewModel->mediaList().update(item);
}

void GainItemVM::start()
{
    auto current = item();
    if (!current || current->state != TavroTaskState::ready)
        return;
    const auto output = m_viewModel->outputURL(*current);
    if (!output)
        return;
    // Decided now: switching replacing while the export runs changes nothing for it.
    const bool replaces = m_viewModel->replaceOriginalFile();
    current->progress = 0;
    m_isCancelled = false;
    const quint64 token = ++m_runToken;
    current->state = TavroTaskState::waiting;
    write(*current);
    runExport(token, *current, *output, replaces);
}

void GainItemVM::stop()
{
    auto current = item();
    if (!current ||
        (current->state != TavroTaskState::waiting && current->state != TavroTaskState::processing))
        return;
    m_isCancelled = true;
    ++m_runToken;
    current->reset();
    write(*current);
}

void GainItemVM::remove()
{
    const auto current = item();
    if (!current || !current->isIdle())
        return;
    m_isCancelled = true;
    ++m_runToken;
    m_viewModel->mediaList().remove(m_itemID);
}

void GainItemVM::apply(const GainConfig& config)
{
    auto current = item();
    if (!current)
        return;
    current->config = config;
    current->reset();
    write(*current);
}

void GainItemVM::showConfig()
{
    setIsPresentedConfig(true);
}

bool GainItemVM::abandon()
{
    const auto current = item();
    if (!current ||
        (current->state != TavroTaskState::waiting && current->state != TavroTaskState::processing))
        return false;
    stop();
    return true;
}

void GainItemVM::removeAbandonedOutput()
{
    if (!m_activeOutput.isEmpty())
        QFile::remove(m_activeOutput);
    m_activeOutput.clear();
}

QCoro::Task<> GainItemVM::runExport(quint64 token, GainItem copy, QUrl output, bool replaces)
{
    // Runs on the main thread for the whole export; `self` and `owner` tell
    // whether the objects still exist after each suspension.
    QPointer<GainItemVM> self(this);
    QPointer<GainViewModel> owner(m_viewModel);
    const std::shared_ptr<TavroResourceProvider> pool = m_viewModel->resourceProvider();
    const auto cancelled = [&] { return !self || !owner || self->m_runToken != token; };
    ++m_liveTasks;

    struct SlotGuard {
        std::shared_ptr<TavroResourceProvider> pool;
        bool held = false;
        ~SlotGuard()
        {
            if (held)
                pool->release();
        }
    } slot{pool};

    const QString outputPath = output.toLocalFile();
    bool madeOutput = false; // a file at outputPath is this export's own
    bool recorded = false;   // a success was recorded
    bool replaced = false;
    try {
        // A stopped earlier export of this entry may still be ending: wait for it,
        // so the entry never has two tool runs at once.
        while (!cancelled()) {
            if (self->m_liveTasks == 1 && pool->tryAcquire()) {
                slot.held = true;
                break;
            }
            co_await QCoro::sleepFor(200ms);
        }
        if (slot.held && !cancelled()) {
            copy.state = TavroTaskState::processing;
            self->write(copy);
            madeOutput = !entryExists(outputPath);
            if (madeOutput)
                self->m_activeOutput = outputPath;
            std::exception_ptr error;
            try {
                // A named callback: GCC 12 mishandles a lambda temporary inside co_await.
                const ShareProgress progress = [&](float share) {
                    if (cancelled())
                        return true;
                    copy.progress = share;
                    self->write(copy);
                    return false;
                };
                co_await copy.exportTo(output, progress);
                if (!cancelled() && replaces) {
                    GainSourceReplacer::replace(copy.fileURL, output);
                    replaced = true;
                    madeOutput = false; // it is the source now
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (!cancelled()) {
                copy.state = TavroTaskState::complete;
                if (!error) {
                    copy.errorMessage.reset();
                    copy.outputURL = replaces ? copy.fileURL : output;
                    recorded = true;
                } else {
                    const QString message = localizedDescription(error);
                    copy.errorMessage = message;
                    logFailure(copy, message);
                }
            }
            if (replaced) {
                // The levels belong to the old audio now; measure the new file so a
                // second RMS or Peak export does not apply the gain twice.
                try {
                    const TavroMediaInfo info = co_await FFMpegService::probe(copy.fileURL);
                    const TavroVolumeMeasure measure = co_await FFMpegService::measureVolume(copy.fileURL);
                    copy.mediaInfo = info;
                    copy.measureVolume = measure;
                } catch (const std::exception& e) {
                    TavroLogger::shared().log(QStringLiteral("[Gain] Could not measure ") +
                                                  copy.effectiveTitle() + QStringLiteral(" again: ") +
                                                  localizedDescription(e),
                                              TavroLogger::Level::warn);
                }
                if (cancelled() && owner) {
                    // Stopped meanwhile: the entry is reset, but its levels must still be the new ones.
                    if (auto current = owner->mediaList().item(copy.id)) {
                        current->mediaInfo = copy.mediaInfo;
                        current->measureVolume = copy.measureVolume;
                        owner->mediaList().update(*current);
                    }
                }
            }
        }
    } catch (...) {
        // Nothing may leave an entry stuck in processing.
        if (!cancelled()) {
            copy.state = TavroTaskState::complete;
            copy.errorMessage = localizedDescription(std::current_exception());
            logFailure(copy, *copy.errorMessage);
        }
    }

    if (!recorded && madeOutput)
        QFile::remove(outputPath);
    if (self) {
        --self->m_liveTasks;
        if (self->m_activeOutput == outputPath)
            self->m_activeOutput.clear();
        if (!cancelled())
            self->write(copy);
    }
    if (owner)
        owner->releaseOutput(output);
}

QString GainItemVM::title() const
{
    return fromItem([](const GainItem& i) { return i.effectiveTitle(); }, QString());
}

QString GainItemVM::fileExtension() const
{
    return fromItem([](const GainItem& i) { return i.fileExtension(); }, QString());
}

QString GainItemVM::rmsText() const
{
    return fromItem([](const GainItem& i) { return i.rmsText(); }, QString());
}

QString GainItemVM::peakText() const
{
    return fromItem([](const GainItem& i) { return i.peakText(); }, QString());
}

QString GainItemVM::configText() const
{
    return fromItem([](const GainItem& i) { return i.configText(); }, QString());
}

QString GainItemVM::taskState() const
{
    return fromItem([](const GainItem& i) { return toRaw(i.state); }, QString());
}

float GainItemVM::progress() const
{
    return fromItem([](const GainItem& i) { return i.progress; }, 0.0f);
}

bool GainItemVM::isIdle() const
{
    return fromItem([](const GainItem& i) { return i.isIdle(); }, false);
}

bool GainItemVM::isFailed() const
{
    return fromItem([](const GainItem& i) { return i.isFailed(); }, false);
}

QString GainItemVM::errorMessage() const
{
    return fromItem([](const GainItem& i) { return i.errorMessage.value_or(QString()); }, QString());
}

QString GainItemVM::outputPath() const
{
    return fromItem([](const GainItem& i) { return i.outputURL ? i.outputURL->toLocalFile() : QString(); },
                    QString());
}
