/*
 * Serves track artwork to QML asynchronously. classBegin registers an image provider once per
 * engine. Each request becomes a response run on the global thread pool, which decodes the track's
 * picture and scales it to the requested size. Scaled results are shared across requests through a
 * mutex-guarded cache keyed by track id and size; image() decodes full-size artwork directly,
 * bypassing the cache.
 */
#include "TavroMusicArtwork.h"

#include "library/TavroMusicTags.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QRunnable>
#include <QThreadPool>

namespace {

// Scaled pictures of recently shown rows; a few megabytes at most.
class ArtworkCache {
public:
    static ArtworkCache& instance()
    {
        static ArtworkCache cache;
        return cache;
    }
    std::optional<QImage> find(const QString& key)
    {
        QMutexLocker lock(&m_mutex);
        if (const QImage* image = m_images.object(key))
            return *image;
        return std::nullopt;
    }
    void insert(const QString& key, const QImage& image)
    {
        QMutexLocker lock(&m_mutex);
        // The cost is in kilobytes with a floor of 1, so a 64x64 picture at 4 bytes a pixel costs
        // 16 and the 4096 limit holds about 256 of them; QCache owns the copy and evicts least
        // recently used entries past that.
        m_images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    }

private:
    ArtworkCache() : m_images(4096) {} // kilobytes
    QMutex m_mutex;
    QCache<QString, QImage> m_images;
};

class ArtworkResponse : public QQuickImageResponse, public QRunnable {
public:
    ArtworkResponse(const QString& id, const QSize& requestedSize) : m_id(id), m_size(requestedSize)
    {
        // The pool must not delete the object when run() returns, because the same object is the
        // response handed back to the engine.
        setAutoDelete(false);
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    void run() override
    {
        // A missing or zero dimension falls back to 64x64; id 42 asked without a size becomes the
        // key "42@64x64".
        const QSize size = m_size.isValid() && !m_size.isEmpty() ? m_size : QSize(64, 64);
        const QString key =
            m_id + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
        if (const auto cached = ArtworkCache::instance().find(key)) {
            m_image = *cached;
        } else {
            bool ok = false;
            const QString path = TavroMusicTrack::pathFor(m_id.toULongLong(&ok));
            const QImage picture =
                ok && !path.isEmpty() ? QImage::fromData(TavroMusicTags::artwork(path)) : QImage();
            // A failed id parse, an unknown track or undecodable bytes leave a null image, which
            // is not cached, so the next request tries again.
            if (!picture.isNull()) {
                m_image = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                ArtworkCache::instance().insert(key, m_image);
            }
        }
        Q_EMIT finished();
    }

private:
    QString m_id;
    QSize m_size;
    QImage m_image;
};

class ArtworkProvider : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override
    {
        auto* response = new ArtworkResponse(id, requestedSize);
        QThreadPool::globalInstance()->start(response);
        return response;
    }
};

} // namespace

TavroMusicArtwork::TavroMusicArtwork(QObject* parent) : QObject(parent) {}

void TavroMusicArtwork::classBegin()
{
    QQmlEngine* engine = qmlEngine(this);
    if (engine && !engine->imageProvider(providerId()))
        engine->addImageProvider(providerId(), new ArtworkProvider);
}

QImage TavroMusicArtwork::image(const TavroMusicTrack& track)
{
    return QImage::fromData(track.artworkData());
}

QString TavroMusicArtwork::providerId()
{
    return QStringLiteral("tavromusic");
}
