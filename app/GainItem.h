#pragma once

#include "GainConfig.h"
#include "TavroJson.h"
#include "media/TavroMediaInfo.h"
#include "media/TavroVolumeMeasure.h"
#include "transfer/TavroExportable.h"
#include "transfer/TavroTaskState.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One audio file of the window's list: what probing and measuring found, the
// settings it is exported with and where its export stands. A value: holders
// copy it out of the list by id, change the copy and put it back.
// Equal and hashed by file URL alone.
struct GainItem : TavroExportable {
    QUuid id = QUuid::createUuid();
    QUrl fileURL;
    TavroMediaInfo mediaInfo;
    QString displayTitle;
    // Carried and stored, but the output name comes from effectiveTitle().
    QString outFileName;
    GainConfig config;
    TavroVolumeMeasure measureVolume;
    TavroTaskState state = TavroTaskState::ready;
    float progress = 0; // 0 to 1
    std::optional<QUrl> outputURL;
    std::optional<QString> errorMessage;

    GainItem() = default;
    GainItem(const QUrl& fileURL, const TavroMediaInfo& mediaInfo, const TavroVolumeMeasure& measureVolume,
             const GainConfig& config = {});

    // List element texts.
    QString title() const { return displayTitle; }
    QString subtitle() const { return {}; }
    QString detail() const;
    QUrl url() const { return fileURL; }

    // The display title, or the file name without extension when it is empty.
    QString effectiveTitle() const;
    // The log's line of a failed export of this entry with `message`.
    QString exportFailureLine(const QString& message) const;
    QString fileExtension() const;
    QString rmsText() const { return measureVolume.rmsText(); }
    QString peakText() const { return measureVolume.peakText(); }
    QString configText() const { return config.summaryText(); }
    bool isIdle() const { return state == TavroTaskState::ready || state == TavroTaskState::complete; }
    bool isFailed() const { return state == TavroTaskState::complete && errorMessage.has_value(); }
    void reset();

    // The gain in dB of the RMS and Peak methods: target minus the measured mean or
    // max. For Peak it is rounded down to the filter's 0.1 dB steps, with room for
    // the meter's own rounding, so the output's peak never exceeds the target.
    float gain() const;

    // Writes the gain-adjusted file by the item's method, reporting the share done
    // at every poll (runningShare) and 1 once the file is written.
    // Throws the tool run's errors; noAudioStream when the file has no audio.
    QCoro::Task<> exportTo(QUrl url, ShareProgress progress, std::stop_token stop = {}) const override;
    // exportTo, answering the media time in seconds that ffmpeg last reported
    // written to `url`; none when it reported none. Its shares are scaled to
    // `upTo`, the part of a row's progress that the tool runs take, which it
    // reports once the file is written.
    QCoro::Task<std::optional<double>> exportReportingLength(QUrl url, ShareProgress progress,
                                                             std::stop_token stop = {}, float upTo = 1) const;
    // The part of a row's progress that the export's tool runs take, by their
    // expected time; the proof of the output takes the rest: a probe of it, and
    // when `decodesOutput` a full decode of it too.
    static float toolRunsShare(const TavroMediaInfo& mediaInfo, GainType type, bool decodesOutput);

    // elapsed / (duration / k), capped at 1; 1 when the estimate is 0. k depends on the
    // method and on whether the audio is lossless.
    static float progressShare(double elapsedSeconds, double durationSeconds, GainType type, bool lossless);
    // The share an export shows at a poll, after `shown`: the share of the work
    // ffmpeg reported done, or before its first report progressShare() capped at
    // 0.25; never below `shown` and at most 0.99, since only the end is 1.
    static float runningShare(float shown, double elapsedSeconds, std::optional<double> workDone,
                              double durationSeconds, GainType type, bool lossless);

    static QString typeName() { return QStringLiteral("GainItem"); }
    TavroJson::Json toJson() const;
    // A decoded item always gets a new id.
    static GainItem fromJson(const TavroJson::Json& json);

    // Every field equal, the cover without reading it when both share one copy.
    // The list tells changed rows by this, since equality looks at the file only.
    bool sameValue(const GainItem& other) const;

    friend bool operator==(const GainItem& a, const GainItem& b) { return a.fileURL == b.fileURL; }
};

size_t qHash(const GainItem& item, size_t seed = 0) noexcept;
