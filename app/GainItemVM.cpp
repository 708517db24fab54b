/*
 * Every method reads the entry afresh from the host's media list by id, so the row never keeps a
 * copy of its own; a change is made on a copy and put back with write(). start() moves a ready
 * entry to waiting and hands it to a prepared GainExportRun. stop() and abandon() cancel a waiting
 * or processing entry and reset it, while remove() only takes an idle one out of the list. The
 * entry's cover is kept in the shared GainCovers under the id from construction to destruction,
 * and it is refreshed on every entryChanged().
 */
#include "GainItemVM.h"

#include "GainCovers.h"
#include "GainExportHost.h"
#include "GainExportRun.h"

// Parented to the host's object, so the row is destroyed along with it.
GainItemVM::GainItemVM(GainExportHost* host, const QUuid& itemID)
    : QObject(host->hostObject()), m_host(host), m_itemID(itemID)
{
    // Keeps the cover at once, so coverSource() has a picture before any entryChanged() arrives.
    keepCover();
}

GainItemVM::~GainItemVM()
{
    // Drops the cover kept under this id, so GainCovers no longer holds it once the row is gone.
    GainCovers::shared().remove(m_itemID);
}

void GainItemVM::setIsPresentedConfig(bool presented)
{
    if (presented == m_isPresentedConfig)
        return;
    m_isPresentedConfig = presented;
    Q_EMIT isPresentedConfigChanged();
}

std::optional<GainItem> GainItemVM::item() const
{
    return m_host->mediaList().item(m_itemID);
}

void GainItemVM::entryChanged()
{
    keepCover();
    Q_EMIT changed();
}

void GainItemVM::keepCover()
{
    GainCovers::shared().keep(
        m_itemID,
        fromItem([](const GainItem& i) { return i.mediaInfo.artwork.value_or(QByteArray()); }, QByteArray()));
}

void GainItemVM::write(const GainItem& item)
{
    // An entry that has left the list in the meantime is not put back: the write is dropped.
    if (m_host->mediaList().containsItemID(item.id))
        m_host->mediaList().update(item);
}

void GainItemVM::start()
{
    auto current = item();
    // Only a ready entry starts; a complete one must first be reset, for instance by apply() or
    // stop().
    if (!current || current->state != TavroTaskState::ready)
        return;
    auto run = GainExportRun::prepare(*m_host, *current);
    // When no run can be prepared, the entry stays ready and unchanged.
    if (!run)
        return;
    current->progress = 0;
    m_isCancelled = false;
    current->state = TavroTaskState::waiting;
    write(*current);
    // std::exchange makes the new run m_run and hands the run it replaces to start().
    run->start(std::exchange(m_run, run));
}

void GainItemVM::stop()
{
    auto current = item();
    if (!current ||
        (current->state != TavroTaskState::waiting && current->state != TavroTaskState::processing))
        return;
    m_isCancelled = true;
    if (m_run)
        m_run->stop();
    // The entry is reset and written back even when no run is held.
    current->reset();
    write(*current);
}

void GainItemVM::remove()
{
    const auto current = item();
    // Only an idle entry (ready or complete) is removed; a running one must be stopped first.
    if (!current || !current->isIdle())
        return;
    m_isCancelled = true;
    if (m_run)
        m_run->stop();
    m_host->mediaList().remove(m_itemID);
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

void GainItemVM::revealOutput()
{
    const auto current = item();
    if (!current || !current->outputURL)
        return;
    m_host->revealOutput(*current->outputURL, GainExportHost::Output::file);
}

bool GainItemVM::abandon()
{
    const auto current = item();
    if (!current ||
        (current->state != TavroTaskState::waiting && current->state != TavroTaskState::processing))
        return false;
    // The same state check already passed, so stop() goes on to cancel and reset the entry.
    stop();
    return true;
}

void GainItemVM::removeAbandonedOutput()
{
    // Only the latest run's partial output is removed; earlier runs are no longer held.
    if (m_run)
        m_run->removePartialOutput();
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

GainItemVM::TaskState GainItemVM::state() const
{
    return fromItem(
        [](const GainItem& i) {
            switch (i.state) {
            case TavroTaskState::ready:
                return TaskState::Ready;
            case TavroTaskState::waiting:
                return TaskState::Waiting;
            case TavroTaskState::processing:
                return TaskState::Processing;
            case TavroTaskState::complete:
                break;
            }
            // A complete entry is split by its error message: with one it shows Failed, without
            // one Complete. A gone entry gives Missing through the fallback.
            return i.isFailed() ? TaskState::Failed : TaskState::Complete;
        },
        TaskState::Missing);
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

bool GainItemVM::isActionable() const
{
    // A missing entry already gives false from isIdle(), through its fallback.
    return itemExists() && isIdle();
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

QString GainItemVM::coverSource() const
{
    return GainCovers::shared().source(m_itemID);
}
