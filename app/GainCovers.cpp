/*
 * Keeps each listed entry's encoded cover bytes in a mutex-guarded table keyed by its UUID, and
 * serves them to QML images through an image provider. keep() stamps each new cover with a rising
 * number that becomes part of the URL from source(). bytes() accepts an id only while that number
 * still matches, so the URL of a replaced or removed cover yields nothing. Decoding happens in the
 * provider, scaled to the requested size, outside the lock. GainCoverProvider installs the
 * provider in its QML engine when the element begins parsing.
 */
#include "GainCovers.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace {

// Decodes a cover no larger than `requested` (a row shows it at 48 points).
// Covers can be large: the decoder scales while it reads (JPEG at a fraction of
// the cost), so the full picture is never made.
QImage decodeCover(const QByteArray& bytes, const QSize& requested)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With no requested size, a 96×96 bound applies. For example, a 3000×2000 picture is read at
    // 96×64, while pictures that already fit are read at full size.
    const QSize bound = requested.isValid() ? requested : QSize(96, 96);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    return reader.read();
}

class CoverProvider : public QQuickImageProvider {
public:
    CoverProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        const QImage image = decodeCover(GainCovers::shared().bytes(id), requestedSize);
        if (size)
            *size = image.size();
        return image;
    }
};

QString key(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

GainCovers& GainCovers::shared()
{
    static GainCovers covers;
    return covers;
}

void GainCovers::keep(const QUuid& id, const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        remove(id);
        return;
    }
    QMutexLocker lock(&m_mutex);
    // operator[] inserts an empty entry with number 0 for a new id. That entry differs from the
    // non-empty bytes and is filled below.
    Cover& cover = m_covers[key(id)];
    // An entry's copies share their bytes: the same data needs no comparison.
    const bool same = cover.bytes.constData() == bytes.constData() ? cover.bytes.size() == bytes.size()
                                                                   : cover.bytes == bytes;
    if (same)
        return;
    cover.bytes = bytes;
    // One counter serves every entry, so no two covers kept by the table share a number.
    cover.number = ++m_lastNumber;
}

void GainCovers::remove(const QUuid& id)
{
    QMutexLocker lock(&m_mutex);
    m_covers.remove(key(id));
}

QString GainCovers::source(const QUuid& id) const
{
    const QString name = key(id);
    quint64 number = 0;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_covers.constFind(name);
        if (found == m_covers.constEnd())
            return {};
        // Only the number is read under the lock; the URL string is built after the lock is
        // released.
        number = found->number;
    }
    return QStringLiteral("image://") + QLatin1String(providerId) + QLatin1Char('/') + name +
           QLatin1Char('/') + QString::number(number);
}

QByteArray GainCovers::bytes(const QString& id) const
{
    // The id is "<uuid>/<number>". Section 0 is the key, and everything after the first slash is
    // compared as the number's text.
    const QString name = id.section(QLatin1Char('/'), 0, 0);
    const QString number = id.section(QLatin1Char('/'), 1);
    QMutexLocker lock(&m_mutex);
    const auto found = m_covers.constFind(name);
    if (found == m_covers.constEnd() || QString::number(found->number) != number)
        return {};
    return found->bytes;
}

GainCoverProvider::GainCoverProvider(QObject* parent) : QObject(parent) {}

void GainCoverProvider::classBegin()
{
    QQmlEngine* engine = qmlEngine(this);
    const QString id = QString::fromLatin1(GainCovers::providerId);
    // qmlEngine() is null for an object no engine created. The check keeps a second provider
    // element in the same engine from installing another provider, and the engine takes ownership
    // of the one added.
    if (engine && !engine->imageProvider(id))
        engine->addImageProvider(id, new CoverProvider);
}
