#include "AudioMeters.h"

#include <QProcess>
#include <QRegularExpression>

namespace TestSupport {

std::optional<Levels> measureAstatsBetween(const QString& path, double start, double end)
{
    const QString filter = QStringLiteral("atrim=start=%1:end=%2,astats=measure_perchannel=none")
                               .arg(start, 0, 'f', 4)
                               .arg(end, 0, 'f', 4);
    const QString text = QString::fromUtf8(
        toolStandardError(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                           path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                           filter, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
    const QString tail = text.mid(text.lastIndexOf(QStringLiteral("Overall")));
    const auto rms = QRegularExpression(QStringLiteral("RMS level dB:\\s+(-?[0-9.]+|-inf)")).match(tail);
    const auto peak = QRegularExpression(QStringLiteral("Peak level dB:\\s+(-?[0-9.]+|-inf)")).match(tail);
    if (!rms.hasMatch() || !peak.hasMatch())
        return std::nullopt;
    const auto value = [](const QString& t) { return t == QStringLiteral("-inf") ? -1000.0 : t.toDouble(); };
    return Levels{value(rms.captured(1)), value(peak.captured(1))};
}

std::optional<Loudness> measureEbur128DualMono(const QString& path)
{
    const QString text = QString::fromUtf8(
        toolStandardError(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                           path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                           QStringLiteral("ebur128=peak=true:dualmono=true"), QStringLiteral("-f"),
                           QStringLiteral("null"), QStringLiteral("-")}));
    const QString tail = text.mid(text.lastIndexOf(QStringLiteral("Summary:")));
    const auto i = QRegularExpression(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS")).match(tail);
    const auto p = QRegularExpression(QStringLiteral("Peak:\\s+(-?[0-9.]+) dBFS")).match(tail);
    if (!text.contains(QStringLiteral("Summary:")) || !i.hasMatch() || !p.hasMatch())
        return std::nullopt;
    return Loudness{i.captured(1).toDouble(), p.captured(1).toDouble()};
}

QString probedChannelLayout(const QString& path)
{
    const auto tool = systemTool(QStringLiteral("ffprobe"));
    if (!tool)
        return {};
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(*tool, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                          QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                          QStringLiteral("stream=channel_layout"), QStringLiteral("-of"),
                          QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace TestSupport
