/*
 * Builds audio and image test fixtures by running ffmpeg with lavfi sources, and reads files back
 * through ffprobe's JSON output. makeFixture resolves a name to a recipe and first builds the
 * inputs that recipe needs, so one call can build a whole chain of files in the same folder. The
 * logging helpers make wrapper scripts that write each tool call to folder/calls.log, which
 * loggedCalls reads and clearLoggedCalls deletes. probeFile and firstAttachedPicture check outputs
 * through the system tools alone.
 */
#include "AudioFixtures.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

namespace TestSupport {
namespace {

// QDir::filePath returns name unchanged when name is already absolute, and otherwise puts it under
// folder.
QString joinPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// A FLAC picture block (front cover), the form Ogg files carry cover art in.
QByteArray flacPictureBlock(const QByteArray& jpeg, int width, int height)
{
    QByteArray block;
    // Each field is appended as a big-endian 32-bit integer, in the order of a FLAC picture block:
    // type, MIME length, MIME, description length, width, height, depth, colour count, data length
    // and data.
    const auto be32 = [&block](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        block.append(bytes, 4);
    };
    const QByteArray mime("image/jpeg");
    be32(3);
    be32(static_cast<quint32>(mime.size()));
    block.append(mime);
    // A zero description length means no description bytes follow, so width comes next.
    be32(0); // no description
    be32(static_cast<quint32>(width));
    be32(static_cast<quint32>(height));
    // A colour depth of 24 bits, and a colour count of 0 because the JPEG is not indexed.
    be32(24);
    be32(0);
    be32(static_cast<quint32>(jpeg.size()));
    block.append(jpeg);
    return block;
}

} // namespace

bool shell(const QString& script, QString* errorText)
{
    QProcess process;
    // With stdin on the null device, a command that reads input gets end-of-file at once instead
    // of waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    // A timeout of -1 waits for the script without any limit.
    process.waitForFinished(-1);
    if (errorText)
        *errorText = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeFixture(const QString& folder, const QString& name, QString* errorText)
{
    const QString out = joinPath(folder, name);
    // Existing outputs are reused, so an input shared by several fixtures, such as tone.wav, is
    // built only once per folder.
    if (QFileInfo::exists(out))
        return true;
    // Makes the inputs of this fixture; empty when one fails.
    const auto need = [&](const char* other) {
        const QString file = QString::fromLatin1(other);
        return makeFixture(folder, file, errorText) ? joinPath(folder, file) : QString();
    };

    QStringList args;
    if (name == QLatin1String("tone.wav")) {
        args = words("-f lavfi -i sine=frequency=1000:duration=3:sample_rate=44100 -af volume=-12dB");
    } else if (name == QLatin1String("music.wav")) {
        // The gain is re-evaluated for each frame. At t=0.5, mod(t,2)=0.5 and gte gives 0, so the
        // gain is 0.5. At t=1.5, gte gives 1 and the gain is 1.0. That is a step of about 6 dB
        // each second.
        args = words("-f lavfi -i anoisesrc=color=pink:seed=7:amplitude=0.2:sample_rate=44100:duration=8 "
                     "-f lavfi -i anoisesrc=color=pink:seed=8:amplitude=0.2:sample_rate=44100:duration=8 "
                     "-filter_complex [0][1]amerge=inputs=2,volume='0.5+0.5*gte(mod(t,2),1)':eval=frame");
    } else if (name == QLatin1String("cover.jpg")) {
        args = words("-f lavfi -i color=c=red:s=500x500:d=1 -frames:v 1");
    } else if (name == QLatin1String("cover.png")) {
        args = words("-f lavfi -i color=c=blue:s=300x300:d=1 -frames:v 1");
    } else if (name == QLatin1String("tone_cover.mp3")) {
        const QString tone = need("tone.wav"), cover = need("cover.jpg");
        if (tone.isEmpty() || cover.isEmpty())
            return false;
        // Input 0 gives the audio and input 1 gives the picture, which is copied unchanged and
        // marked as an attached picture rather than as a video track.
        args = QStringList{QStringLiteral("-i"), tone, QStringLiteral("-i"), cover} +
               words("-map 0 -map 1 -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 "
                     "-disposition:v attached_pic -metadata title=Tone");
    } else if (name == QLatin1String("tone_cover.m4a")) {
        const QString tone = need("tone.wav"), cover = need("cover.png");
        if (tone.isEmpty() || cover.isEmpty())
            return false;
        args = QStringList{QStringLiteral("-i"), tone, QStringLiteral("-i"), cover} +
               words("-map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic");
    } else if (name == QLatin1String("tone_2covers.flac")) {
        const QString tone = need("tone.wav"), jpg = need("cover.jpg"), png = need("cover.png");
        if (tone.isEmpty() || jpg.isEmpty() || png.isEmpty())
            return false;
        args = QStringList{QStringLiteral("-i"), tone, QStringLiteral("-i"), jpg, QStringLiteral("-i"), png} +
               words("-map 0 -map 1 -map 2 -c:a flac -c:v copy -disposition:v attached_pic");
    } else if (name == QLatin1String("tone_cover.opus") || name == QLatin1String("tone_comment_cover.flac")) {
        const QString tone = need("tone.wav"), cover = need("cover.jpg");
        if (tone.isEmpty() || cover.isEmpty())
            return false;
        QFile jpeg(cover);
        if (!jpeg.open(QIODevice::ReadOnly))
            return false;
        // The cover as a picture comment: where an Ogg file keeps it, and where
        // some taggers put a FLAC file's instead of a picture block.
        const QByteArray block = flacPictureBlock(jpeg.readAll(), 500, 500).toBase64();
        // Both names share one recipe. Only the audio codec differs, and the picture goes in as a
        // comment instead of as a mapped image stream.
        const bool opus = name.endsWith(QLatin1String(".opus"));
        // The tag is passed as one argument, so the base64 text reaches ffmpeg without word
        // splitting. Because base64 is ASCII, fromLatin1 keeps it exactly.
        args = QStringList{QStringLiteral("-i"), tone} +
               words(opus ? "-c:a libopus -metadata" : "-c:a flac -metadata") +
               QStringList{QStringLiteral("METADATA_BLOCK_PICTURE=") + QString::fromLatin1(block)};
    } else if (name == QLatin1String("video.mp4")) {
        args = words("-f lavfi -i testsrc=s=160x120:d=2:r=25 -f lavfi -i sine=frequency=440:duration=2 "
                     "-c:v mpeg4 -c:a aac -shortest");
    } else if (name == QLatin1String("noaudio.mp4")) {
        args = words("-f lavfi -i testsrc=s=160x120:d=1:r=25 -c:v mpeg4");
    } else if (name == QLatin1String("two_audio.mka")) {
        args = words("-f lavfi -i sine=f=440:d=3,volume=-30dB "
                     "-f lavfi -i sine=f=880:d=3,aformat=channel_layouts=stereo,volume=-3dB "
                     "-map 0 -map 1 -c:a flac -disposition:a:0 0 -disposition:a:1 0");
    } else if (name == QLatin1String("latin1.wav")) {
        const QString tone = need("tone.wav");
        // This recipe calls ffmpeg through the shell rather than through ffmpeg(), so it needs the
        // tool path itself. It also returns directly and does not reach the shared output step
        // below.
        const auto tool = systemTool(QStringLiteral("ffmpeg"));
        if (tone.isEmpty() || !tool)
            return false;
        // QProcess would turn the byte into UTF-8; the shell passes it raw.
        return shell(QStringLiteral("\"%1\" -hide_banner -loglevel error -y -i \"%2\" -c copy "
                                    "-metadata title=\"$(printf 'Caf\\351')\" \"%3\"")
                         .arg(*tool, tone, out),
                     errorText);
    } else {
        // An unknown name fails here without running any tool, so a typo in a test shows up as
        // this message.
        if (errorText)
            *errorText = QStringLiteral("unknown fixture ") + name;
        return false;
    }
    // ffmpeg takes the output file as its last argument, after all the inputs and options.
    args << out;
    return ffmpeg(args, errorText);
}

bool makeFixtures(const QString& folder, const QStringList& names, QString* errorText)
{
    for (const QString& name : names)
        if (!makeFixture(folder, name, errorText))
            return false;
    return true;
}

bool makeLoggingTools(const QString& folder)
{
    for (const char* name : {"ffmpeg", "ffprobe"}) {
        const QString tool = QString::fromLatin1(name);
        const auto real = systemTool(tool);
        if (!real)
            return false;
        // The wrapper appends a line such as "ffprobe -v error ..." to calls.log. It then execs
        // the real tool with "$@", so the arguments and exit status pass through unchanged.
        const QString body = QStringLiteral("echo \"%1 $*\" >> \"%2\"\nexec \"%3\" \"$@\"")
                                 .arg(tool, joinPath(folder, QStringLiteral("calls.log")), *real);
        // An empty result from writeScript counts as failure, so the function stops at the first
        // tool it could not write.
        if (writeScript(folder, tool, body).isEmpty())
            return false;
    }
    return true;
}

QString realMeasuringRuns(const QString& folder)
{
    const auto ffmpeg = systemTool(QStringLiteral("ffmpeg"));
    const auto ffprobe = systemTool(QStringLiteral("ffprobe"));
    // The local ffmpeg hides the function of the same name, so the call below is qualified. The
    // checks stop at the first failure, and any failure yields an empty string.
    if (!ffmpeg || !ffprobe ||
        writeScript(folder, QStringLiteral("ffprobe"), QStringLiteral("exec \"%1\" \"$@\"").arg(*ffprobe))
            .isEmpty() ||
        !TestSupport::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:sample_rate=44100:duration=5"),
                              QStringLiteral("-ac"), QStringLiteral("2"),
                              joinPath(folder, QStringLiteral("made.wav"))}))
        return {};
    // When the joined arguments contain volumedetect, exec replaces the fake script with the real
    // ffmpeg, so no later line of the fake runs. Any other call falls through to the rest of the
    // fake.
    return QStringLiteral("case \"$*\" in *volumedetect*) exec \"%1\" \"$@\";; esac\n").arg(*ffmpeg);
}

QStringList loggedCalls(const QString& folder)
{
    QFile file(joinPath(folder, QStringLiteral("calls.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing log gives an empty list. Skipping empty parts drops the empty entry after the
    // trailing newline.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void clearLoggedCalls(const QString& folder)
{
    // Removing a log that is not there does nothing, so this can run before any call has been
    // logged.
    QFile::remove(joinPath(folder, QStringLiteral("calls.log")));
}

QByteArray firstAttachedPicture(const QString& path)
{
    const QString picture = path + QStringLiteral(".picture");
    // The output path is cleared first, so a failed copy cannot return a picture left behind by an
    // earlier call.
    QFile::remove(picture);
    // The result of ffmpeg is not checked. A failed copy shows up only as an empty read.
    ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c"),
            QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("image2"), picture});
    const QByteArray bytes = readFile(picture);
    QFile::remove(picture);
    return bytes;
}

int ProbedFile::count(const QString& codecType) const
{
    // Streams are counted in ffprobe's order by exact codec_type, such as "audio" or "video".
    return static_cast<int>(std::count_if(streams.cbegin(), streams.cend(),
                                          [&](const ProbedStream& s) { return s.codecType == codecType; }));
}

std::optional<ProbedStream> ProbedFile::first(const QString& codecType) const
{
    // Returns a copy of the first match in ffprobe's stream order.
    for (const ProbedStream& s : streams)
        if (s.codecType == codecType)
            return s;
    return std::nullopt;
}

std::optional<ProbedFile> probeFile(const QString& path)
{
    const auto tool = systemTool(QStringLiteral("ffprobe"));
    if (!tool)
        return std::nullopt;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(*tool, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                          QStringLiteral("json"), QStringLiteral("-show_format"),
                          QStringLiteral("-show_streams"), path});
    process.waitForFinished(-1);
    // A tool that is missing or fails gives nullopt, which tests can tell apart from a file with
    // no streams.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // Output that is not valid JSON gives an empty object, so the result has no streams and a
    // duration of 0.
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ProbedFile file;
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = value.toObject();
        ProbedStream s;
        s.index = o.value(QStringLiteral("index")).toInteger();
        s.codecType = o.value(QStringLiteral("codec_type")).toString();
        s.codecName = o.value(QStringLiteral("codec_name")).toString();
        // ffprobe reports sample_rate as a string, so it is parsed from text. A missing or
        // non-numeric value gives 0.
        s.sampleRate = o.value(QStringLiteral("sample_rate")).toString().toLongLong();
        s.channels = o.value(QStringLiteral("channels")).toInteger();
        // ffprobe marks attached_pic as 1 or 0, so any positive value counts as a picture.
        s.attachedPicture = o.value(QStringLiteral("disposition"))
                                .toObject()
                                .value(QStringLiteral("attached_pic"))
                                .toInteger() > 0;
        file.streams.append(s);
    }
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    file.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    const QJsonObject tags = format.value(QStringLiteral("tags")).toObject();
    // Keys are lower-cased so that "TITLE" and "title" compare as the same key. If two keys differ
    // only in case, the one inserted last replaces the other.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        file.tags.insert(it.key().toLower(), it.value().toString());
    return file;
}

} // namespace TestSupport
