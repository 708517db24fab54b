#include "GainItem.h"

#include "TavroError.h"
#include "TavroPaths.h"
#include "engine/FFMpegGain.h"
#include "engine/FFMpegLoudness.h"
#include "engine/FFMpegOutputArguments.h"
#include "engine/FFMpegRunner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

QString baseName(const QUrl& url)
{
    return TavroPaths::deletingPathExtension(TavroPaths::lastPathComponent(url));
}

// Seconds of one core that the steps of a row take, measured with ffmpeg 5.1 on
// a minute of stereo 44.1 kHz FLAC and 192 kb/s MP3: the start of a tool run,
// which a probe hardly exceeds, and each pass over a minute of audio. Both
// loudness passes run loudnorm, which oversamples; a decode for volumedetect is
// the measuring pass of an import.
constexpr double toolStart = 0.1;
constexpr double loudnessPassesPerMinute[] = {5.5, 5.0}; // lossy, lossless
constexpr double gainPassPerMinute[] = {0.7, 0.2};
constexpr double decodePerMinute = 0.15;

} // namespace

GainItem::GainItem(const QUrl& fileURL, const TavroMediaInfo& mediaInfo,
                   const TavroVolumeMeasure& measureVolume, const GainConfig& config)
    : fileURL(fileURL), mediaInfo(mediaInfo), displayTitle(baseName(fileURL)), outFileName(baseName(fileURL)),
      config(config), measureVolume(measureVolume)
{
}

QString GainItem::detail() const
{
    return TavroPaths::lastPathComponent(fileURL);
}

QString GainItem::effectiveTitle() const
{
    return displayTitle.isEmpty() ? baseName(fileURL) : displayTitle;
}

QString GainItem::exportFailureLine(const QString& message) const
{
    return QStringLiteral("[Gain] Export failed: ") + effectiveTitle() + QStringLiteral(" \u2014 ") + message;
}

QString GainItem::fileExtension() const
{
    return TavroPaths::pathExtension(TavroPaths::lastPathComponent(fileURL));
}

void GainItem::reset()
{
    state = TavroTaskState::ready;
    progress = 0;
    errorMessage.reset();
    outputURL.reset();
}

float GainItem::gain() const
{
    if (config.type != GainType::peak)
        return config.outputVolume - measureVolume.mean;
    // The meter gives the peak to the nearest 0.1 dB, so the true peak may lie up
    // to 0.05 dB above it, though never above full scale, where the meter's
    // 16-bit samples end. The filter takes one decimal, which must not round up.
    const double highestPeak = std::min(double(measureVolume.max) + 0.05, 0.0);
    const double headroom = double(config.outputVolume) - highestPeak;
    return float(std::floor(headroom * 10.0) / 10.0);
}

float GainItem::progressShare(double elapsedSeconds, double durationSeconds, GainType type, bool lossless)
{
    const double k = type == GainType::ebu ? (lossless ? 180.0 : 40.0) : (lossless ? 240.0 : 60.0);
    const double estimate = durationSeconds / k;
    if (!(estimate > 0))
        return 1.0f;
    return std::min(1.0f, static_cast<float>(elapsedSeconds / estimate));
}

float GainItem::runningShare(float shown, double elapsedSeconds, std::optional<double> workDone,
                             double durationSeconds, GainType type, bool lossless)
{
    // The estimate assumes a fast machine: it only shows that something has
    // begun until ffmpeg tells how far it got.
    constexpr double estimateCap = 0.25;
    constexpr double runningCap = 0.99;
    const double share =
        workDone
            ? *workDone
            : std::min<double>(progressShare(elapsedSeconds, durationSeconds, type, lossless), estimateCap);
    return std::max(shown, static_cast<float>(std::clamp(share, 0.0, runningCap)));
}

float GainItem::toolRunsShare(const TavroMediaInfo& mediaInfo, GainType type, bool decodesOutput)
{
    const auto audio = mediaInfo.firstStream(TavroStreamType::audio);
    const int lossless = audio && audio->isLossless() ? 1 : 0;
    const double minutes = FFMpegService::workDuration(mediaInfo) / 60.0;
    const double tools = type == GainType::ebu ? 2 * toolStart + minutes * loudnessPassesPerMinute[lossless]
                                               : toolStart + minutes * gainPassPerMinute[lossless];
    const double proof = toolStart + (decodesOutput ? toolStart + minutes * decodePerMinute : 0.0);
    // Below 1 however long the file: only the row's end is full.
    return static_cast<float>(std::min(tools / (tools + proof), 0.99));
}

QCoro::Task<> GainItem::exportTo(QUrl url, ShareProgress progress, std::stop_token stop) const
{
    co_await exportReportingLength(std::move(url), std::move(progress), std::move(stop));
}

QCoro::Task<std::optional<double>> GainItem::exportReportingLength(QUrl url, ShareProgress progress,
                                                                   std::stop_token stop, float upTo) const
{
    // Everything the task needs is copied before the first suspension: the item
    // that called may be gone by the time the tool reports.
    const QUrl input = fileURL;
    const TavroMediaInfo info = mediaInfo;
    const GainConfig settings = config;
    const float gainDb = gain();
    const auto audio = info.firstStream(TavroStreamType::audio);
    if (!audio)
        throw TavroError::noAudioStream();
    const double duration = info.format.duration;
    const bool lossless = audio->isLossless();
    const GainType type = settings.type;
    // Reports come as the tool writes its status; the share is shown at the polls.
    struct Shares {
        std::optional<double> workDone;
        float shown = 0;
    };
    const auto shares = std::make_shared<Shares>();
    const WorkProgress workDone = [shares](double done) { shares->workDone = done; };
    const ToolProgress toolProgress = [progress, shares, duration, type, lossless, upTo](double elapsed) {
        shares->shown = runningShare(shares->shown, elapsed, shares->workDone, duration, type, lossless);
        return progress ? progress(shares->shown * upTo) : false;
    };
    const auto written = std::make_shared<std::optional<double>>();
    const ToolPosition writtenUpTo = [written](double seconds) { *written = seconds; };
    if (type == GainType::ebu)
        co_await FFMpegService::normalizeLoudness(input, info, url, toolProgress, settings.outputLoudness,
                                                  stop, workDone, writtenUpTo);
    else
        co_await FFMpegService::applyGain(input, info, url, toolProgress, gainDb, stop, workDone,
                                          writtenUpTo);
    if (progress)
        progress(upTo);
    co_return *written;
}

TavroJson::Json GainItem::toJson() const
{
    TavroJson::Json json = TavroJson::Json::object();
    json["id"] = id;
    json["fileURL"] = fileURL;
    json["mediaInfo"] = mediaInfo.toJson();
    json["displayTitle"] = displayTitle;
    json["outFileName"] = outFileName;
    json["config"] = config.toJson();
    json["measureVolume"] = measureVolume.toJson();
    json["state"] = ::toJson(state);
    json["progress"] = TavroJson::fromFloat(progress);
    if (outputURL)
        json["outputURL"] = *outputURL;
    if (errorMessage)
        json["errorMessage"] = *errorMessage;
    return json;
}

GainItem GainItem::fromJson(const TavroJson::Json& json)
{
    using namespace TavroJson;
    GainItem item;
    item.fileURL = field<QUrl>(json, "fileURL");
    item.mediaInfo = field<TavroMediaInfo>(json, "mediaInfo");
    item.displayTitle = field<QString>(json, "displayTitle");
    item.outFileName = field<QString>(json, "outFileName");
    item.config = field<GainConfig>(json, "config");
    item.measureVolume = field<TavroVolumeMeasure>(json, "measureVolume");
    item.state = field<TavroTaskState>(json, "state");
    item.progress = field<float>(json, "progress");
    item.outputURL = optionalField<QUrl>(json, "outputURL");
    item.errorMessage = optionalField<QString>(json, "errorMessage");
    return item;
}

bool GainItem::sameValue(const GainItem& other) const
{
    const auto& cover = mediaInfo.artwork;
    const auto& otherCover = other.mediaInfo.artwork;
    if (cover.has_value() != otherCover.has_value())
        return false;
    // Covers are the bulk of an entry and are copied, not rewritten: a shared copy
    // is the same cover, and only covers of another origin need their bytes read.
    if (cover && (cover->size() != otherCover->size() ||
                  (cover->constData() != otherCover->constData() && *cover != *otherCover)))
        return false;
    TavroMediaInfo info = mediaInfo;
    TavroMediaInfo otherInfo = other.mediaInfo;
    info.artwork.reset();
    otherInfo.artwork.reset();
    return id == other.id && state == other.state && progress == other.progress && config == other.config &&
           fileURL == other.fileURL && displayTitle == other.displayTitle &&
           outFileName == other.outFileName && measureVolume == other.measureVolume &&
           outputURL == other.outputURL && errorMessage == other.errorMessage && info == otherInfo;
}

size_t qHash(const GainItem& item, size_t seed) noexcept
{
    return qHash(item.fileURL, seed);
}
