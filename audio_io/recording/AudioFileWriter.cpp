/*
 * Records raw PCM into an audio file by piping it to an ffmpeg child. startRecording() builds the
 * command from the file type, the optional settings map and the input format; write() hands over
 * whole frames; stopRecording() closes ffmpeg's input so it finishes the file. write() enforces
 * the duration limit and the size limit, which is computed in advance for PCM and read from the
 * file on disk for AAC, and stops with a limit error when either is reached. Every end, a failed
 * start included, goes through report(), which emits didFinishRecording once with the URL and
 * either null or the error.
 */
#include "AudioFileWriter.h"

#include "TavroError.h"
#include "TavroNumbers.h"
#include "TavroPaths.h"
#include "engine/FFMpegRunner.h"
#include "engine/ToolLocator.h"
#include "recording/AudioSettingsKeys.h"
#include "recording/TavroRecordingError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace {

// An unknown format gives an empty string, which startRecording() rejects.
QString rawInputFormat(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return QStringLiteral("u8");
    case QAudioFormat::Int16:
        return QStringLiteral("s16le");
    case QAudioFormat::Int32:
        return QStringLiteral("s32le");
    case QAudioFormat::Float:
        return QStringLiteral("f32le");
    default:
        return {};
    }
}

// The ffmpeg PCM codec and its bytes per sample, used to predict the file size.
struct PcmOutput {
    QString codec;
    int bytesPerSample = 0;
};

// Starts from the input's depth and sample type and lets the settings override them: 20-bit
// integer AIFF gives pcm_s24be at 3 bytes, and 64-bit float WAVE gives pcm_f64le at 8.
PcmOutput pcmOutput(AudioFileType type, const std::optional<QVariantMap>& settings, const QAudioFormat& input)
{
    const bool aiff = type == AudioFileType::AIFF;
    int bits = input.bytesPerSample() * 8;
    bool isFloat = input.sampleFormat() == QAudioFormat::Float;
    if (settings) {
        bits = settings->value(AVLinearPCMBitDepthKey, bits).toInt();
        isFloat = settings->value(AVLinearPCMIsFloatKey, isFloat).toBool();
    }
    // WAVE is little-endian and AIFF big-endian whatever the map says.
    const QString endian = aiff ? QStringLiteral("be") : QStringLiteral("le");
    if (isFloat)
        return bits > 32 ? PcmOutput{QStringLiteral("pcm_f64") + endian, 8}
                         : PcmOutput{QStringLiteral("pcm_f32") + endian, 4};
    if (bits <= 8)
        return {aiff ? QStringLiteral("pcm_s8") : QStringLiteral("pcm_u8"), 1};
    if (bits <= 16)
        return {QStringLiteral("pcm_s16") + endian, 2};
    if (bits <= 24)
        return {QStringLiteral("pcm_s24") + endian, 3};
    return {QStringLiteral("pcm_s32") + endian, 4};
}

// Strips prefixes the same way PcmDecoder::errorText() does, but returns empty when nothing is
// left, so the caller can pick its own message.
QString firstErrorLine(const QByteArray& standardError)
{
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]*@ *0x[0-9a-fA-F]+\\] *"));
    for (QString line : QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.remove(prefix).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

} // namespace

AudioFileWriter::AudioFileWriter(QObject* parent) : QObject(parent) {}

AudioFileWriter::~AudioFileWriter()
{
    if (!isFinishing())
        return;
    m_process->disconnect(this);
    // Let ffmpeg close the file properly rather than leave it half written.
    m_process->closeWriteChannel();
    // The process handle is moved into finishDetached, so destroying this writer does not destroy
    // it.
    ToolProcess::finishDetached(std::move(m_process));
}

QStringList AudioFileWriter::arguments(AudioFileType type, const std::optional<QVariantMap>& settings,
                                       const QAudioFormat& input, const QString& path)
{
    // Raw input on standard input in the input's own format comes first, then the codec and
    // container for the type, then -n just before the path.
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                        QStringLiteral("-loglevel"),    QStringLiteral("error"),
                        QStringLiteral("-f"),           rawInputFormat(input.sampleFormat()),
                        QStringLiteral("-ar"),          QString::number(input.sampleRate()),
                        QStringLiteral("-ac"),          QString::number(input.channelCount()),
                        QStringLiteral("-i"),           QStringLiteral("pipe:0")};
    switch (type) {
    case AudioFileType::AIFF:
        args << QStringLiteral("-c:a") << pcmOutput(type, settings, input).codec << QStringLiteral("-f")
             << QStringLiteral("aiff");
        break;
    case AudioFileType::WAVE:
        // Past 4 GiB a WAVE header cannot hold the sizes: ffmpeg then writes RF64.
        args << QStringLiteral("-c:a") << pcmOutput(type, settings, input).codec << QStringLiteral("-f")
             << QStringLiteral("wav") << QStringLiteral("-rf64") << QStringLiteral("auto");
        break;
    case AudioFileType::AppleM4A:
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
        if (settings) {
            const QString strategy = settings->value(AVEncoderBitRateStrategyKey).toString();
            if (strategy == AVAudioBitRateStrategy_Variable) {
                // ffmpeg's AAC quality runs from about 0.1 to 2.
                const int quality = settings->value(AVEncoderAudioQualityKey, AVAudioQualityHigh).toInt();
                // The quality is clamped to 1..AVAudioQualityMax and scaled to 0..2, so half of
                // the maximum gives 1.00.
                args << QStringLiteral("-q:a")
                     << TavroNumbers::formatFixed(
                            2.0 * qBound(1, quality, AVAudioQualityMax) / AVAudioQualityMax, 2);
            } else if (const qint64 bitrate = settings->value(AVEncoderBitRateKey).toLongLong();
                       bitrate > 0) {
                args << QStringLiteral("-b:a") << QString::number(bitrate);
            }
        }
        // ipod is ffmpeg's muxer for M4A files.
        args << QStringLiteral("-f") << QStringLiteral("ipod");
        break;
    }
    // Never replace a file that is already there.
    args << QStringLiteral("-n") << path;
    return args;
}

void AudioFileWriter::startRecording(const QUrl& url, AudioFileType type, const QAudioFormat& input)
{
    // One recording per object: once started, reported or given a process, later calls are
    // ignored.
    if (m_recording || m_reported || m_process)
        return;
    m_url = url;
    m_type = type;
    m_input = input;
    // An AAC file's size cannot be predicted, so 0 selects the on-disk size check in write().
    m_outputBytesPerSample =
        type == AudioFileType::AppleM4A ? 0 : pcmOutput(type, m_audioSettings, input).bytesPerSample;
    // Set before the try, so the catch can clear it and no write() goes through.
    m_recording = true;
    try {
        m_path = TavroPaths::toolPath(url);
        if (rawInputFormat(input.sampleFormat()).isEmpty() || input.channelCount() <= 0 ||
            input.sampleRate() <= 0)
            throw PlatformError(QStringLiteral("The input format cannot be recorded."));
        const QString ffmpeg = ToolLocator::find(QStringLiteral("ffmpeg"), FFMpegService::toolDirectory());
        // ffmpeg reads pipe:0, its standard input, which write() feeds.
        m_process = ToolProcess::make(ToolProcess::Input::fed);
        ToolProcess& process = *m_process;
        process.setStandardOutputFile(QProcess::nullDevice());
        connect(&process, &QProcess::readyReadStandardError, this,
                [this] { m_standardError += m_process->readAllStandardError(); });
        // Reached after an exit and after a failed start alike; samples written
        // while ffmpeg is still starting wait in the pipe's buffer.
        connect(&process, &ToolProcess::ended, this, &AudioFileWriter::processEnded);
        process.start(ffmpeg, arguments(type, m_audioSettings, input, m_path));
    } catch (const std::exception& error) {
        m_recording = false;
        const auto failure = std::make_exception_ptr(TavroRecordingError(localizedDescription(error), false));
        // Reported later, like every end, so the caller has finished starting first.
        QTimer::singleShot(0, this, [this, failure] { report(failure); });
    }
}

void AudioFileWriter::write(const QByteArray& samples)
{
    if (!m_recording || m_paused || !isFinishing())
        return;
    const int frameBytes = m_input.bytesPerFrame();
    // Blocks need not end on frame boundaries: with 6-byte frames, 2 held bytes plus 100 new make
    // 102, so 17 frames go out and nothing waits.
    QByteArray data = m_partialFrame + samples;
    qint64 frames = data.size() / frameBytes;
    m_partialFrame = data.right(data.size() % frameBytes);

    std::optional<QString> limitReached;
    // A 60 s limit at 48 kHz allows 2,880,000 frames; a block that would reach it is cut to what
    // remains, and recording stops.
    const auto maxFrames = static_cast<qint64>(m_limits.maxRecordedDuration * m_input.sampleRate());
    if (m_framesWritten + frames >= maxFrames) {
        frames = qMax<qint64>(0, maxFrames - m_framesWritten);
        limitReached = QStringLiteral("The recording reached its maximum duration.");
    }
    if (m_outputBytesPerSample > 0) {
        // The size of a PCM file is known in advance: stop at the last whole frame that fits.
        const qint64 frameSize = qint64(m_outputBytesPerSample) * m_input.channelCount();
        // The frames that still fit are (limit − 4096) / frame size, less those written: 1,000,000
        // bytes with 4-byte stereo Int16 frames allows 248,976 in all.
        const qint64 fitting =
            qMax<qint64>(0, (sizeLimit() - fileSizeEstimate(0)) / frameSize - m_framesWritten);
        if (frames >= fitting) {
            frames = fitting;
            limitReached = QStringLiteral("The recording reached its maximum file size.");
        }
    } else if (QFileInfo(m_path).size() >= sizeLimit()) {
        frames = 0;
        limitReached = QStringLiteral("The recording reached its maximum file size.");
    }
    if (frames > 0) {
        // Only whole frames are written, so a limit cuts the block at a frame boundary.
        m_process->write(data.constData(), frames * frameBytes);
        m_framesWritten += frames;
    }
    // The frames that fit are written before the stop closes ffmpeg's input.
    if (limitReached)
        stopRecording(std::make_exception_ptr(TavroRecordingError(*limitReached, true)));
}

void AudioFileWriter::pauseRecording()
{
    // Pausing only drops incoming blocks; ffmpeg keeps running, and the file lacks the paused
    // span.
    if (m_recording)
        m_paused = true;
}

void AudioFileWriter::resumeRecording()
{
    m_paused = false;
}

void AudioFileWriter::stopRecording()
{
    stopRecording(nullptr);
}

void AudioFileWriter::stopRecording(const std::exception_ptr& error)
{
    if (!m_recording)
        return;
    m_recording = false;
    m_paused = false;
    // Kept until ffmpeg exits; processEnded() reports it only if ffmpeg succeeded.
    m_endError = error;
    // A partial frame left at the stop is discarded.
    m_partialFrame.clear();
    if (isFinishing())
        m_process->closeWriteChannel();
}

double AudioFileWriter::recordedDuration() const
{
    // Counts the frames handed to ffmpeg: 96,000 at 48 kHz is 2.0 s.
    return m_input.sampleRate() > 0 ? static_cast<double>(m_framesWritten) / m_input.sampleRate() : 0.0;
}

void AudioFileWriter::processEnded()
{
    if (m_reported)
        return;
    m_standardError += m_process->readAllStandardError();
    m_recording = false;
    // An ffmpeg failure outranks a limit error stored by stopRecording().
    if (!m_process->succeeded()) {
        QString message =
            m_process->failedToStart() ? m_process->errorString() : firstErrorLine(m_standardError);
        if (message.isEmpty())
            message = QStringLiteral("The encoder stopped with status %1.").arg(m_process->exitCode());
        report(std::make_exception_ptr(TavroRecordingError(message, false)));
        return;
    }
    report(m_endError);
}

void AudioFileWriter::report(std::exception_ptr error)
{
    // One report only, whether the end comes from a failed start, from the process, or from both.
    if (m_reported)
        return;
    m_reported = true;
    Q_EMIT didFinishRecording(m_url, error);
}

// With 0 frames this is the header allowance alone, which write() subtracts from the limit.
qint64 AudioFileWriter::fileSizeEstimate(qint64 frames) const
{
    // Headers stay below 4 KiB.
    return 4096 + frames * m_outputBytesPerSample * m_input.channelCount();
}

qint64 AudioFileWriter::sizeLimit() const
{
    // AIFF has no RF64 route like WAVE's, so its limit stays aiffHeadroom below 0xFFFFFFFF
    // whatever the configured maximum.
    if (m_type == AudioFileType::AIFF)
        return qMin<qint64>(m_limits.maxRecordedFileSize, 0xFFFFFFFFLL - aiffHeadroom);
    return m_limits.maxRecordedFileSize;
}
