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
    m_bytes.insert(key(id), bytes);
}

void GainCovers::remove(const QUuid& id)
{
    QMutexLocker lock(&m_mutex);
    m_bytes.remove(key(id));
}

QString GainCovers::source(const QUuid& id) const
{
    const QString name = key(id);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_bytes.contains(name))
            return {};
    }
    return QStringLiteral("image://") + QLatin1String(providerId) + QLatin1Char('/') + name;
}

QByteArray GainCovers::bytes(const QString& id) const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes.value(id);
}

GainCoverProvider::GainCoverProvider(QObject* parent) : QObject(parent) {}

void GainCoverProvider::classBegin()
{
    QQmlEngine* engine = qmlEngine(this);
    const QString id = QString::fromLatin1(GainCovers::providerId);
    if (engine && !engine->imageProvider(id))
        engine->addImageProvider(id, new CoverProvider);
}
