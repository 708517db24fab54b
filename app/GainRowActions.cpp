#include "GainRowActions.h"

#include "GainConfigEditor.h"
#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "TavroWorkspace.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

namespace {

// Row view models by item id, for the picture provider. They live as long as
// the window's view model; the guard covers tests that make several.
QHash<QString, QPointer<GainItemVM>>& artworkRows()
{
    static QHash<QString, QPointer<GainItemVM>> rows;
    return rows;
}

// The entry's cover bytes; empty when the row or its cover is gone. Cheap: the
// bytes are shared, not copied.
QByteArray artworkBytes(const QString& id)
{
    const QPointer<GainItemVM> row = artworkRows().value(id);
    if (!row)
        return {};
    const auto item = row->item();
    return item && item->mediaInfo.artwork ? *item->mediaInfo.artwork : QByteArray();
}

// Decodes a cover no larger than `requested` (a row shows it at 48 points).
// Covers can be large: the decoder scales while it reads (JPEG at a fraction of
// the cost), so the full picture is never made.
QImage decodeArtwork(const QByteArray& bytes, const QSize& requested)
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

class ArtworkProvider : public QQuickImageProvider {
public:
    ArtworkProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        QByteArray bytes;
        // The row view models live on the main thread: the bytes are fetched
        // there, and an asynchronous load decodes them on its own thread.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            bytes = artworkBytes(id);
        else
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { bytes = artworkBytes(id); },
                Qt::BlockingQueuedConnection);
        const QImage image = decodeArtwork(bytes, requestedSize);
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

GainRowActions* GainRowActions::create(QQmlEngine* engine, QJSEngine*)
{
    const QString id = QString::fromLatin1(artworkProviderId);
    if (!engine->imageProvider(id))
        engine->addImageProvider(id, new ArtworkProvider);
    return new GainRowActions;
}

GainConfigEditor* GainRowActions::makeConfigEditor(GainViewModel* gainVM, GainItemVM* rowVM,
                                                   GainPresetStore& presetStore, QObject* parent)
{
    const auto item = rowVM->item();
    const QPointer<GainItemVM> row(rowVM);
    const QPointer<GainViewModel> window(gainVM);
    auto* editor = new GainConfigEditor(
        presetStore, item ? item->config : GainConfig(),
        [row](const GainConfig& config) {
            if (row)
                row->apply(config);
        },
        [window](const GainConfig& config) {
            if (window)
                window->applyToAll(config);
        },
        parent);
    QObject::connect(editor, &GainConfigEditor::isPresentedChanged, rowVM, [editor, rowVM] {
        if (!editor->isPresented() && rowVM->isPresentedConfig())
            rowVM->setIsPresentedConfig(false);
    });
    QObject::connect(rowVM, &GainItemVM::isPresentedConfigChanged, editor, [editor, rowVM] {
        if (!rowVM->isPresentedConfig())
            editor->cancel();
    });
    return editor;
}

void GainRowActions::presentConfig(GainViewModel* gainVM, GainItemVM* rowVM, QQuickItem* anchor)
{
    if (!gainVM || !rowVM || !anchor || !anchor->window() || !rowVM->isPresentedConfig())
        return;
    if (const QPointer<GainConfigEditor> open = m_openEditors.value(rowVM); open && open->isPresented())
        return;
    QQmlEngine* engine = qmlEngine(anchor);
    if (!engine)
        return;
    QQuickItem* host = anchor->window()->contentItem();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Gain/GainConfigView.qml")));
    QObject* sheet = component.beginCreate(engine->rootContext());
    if (!sheet) {
        qWarning().noquote() << component.errorString();
        return;
    }
    GainConfigEditor* editor = makeConfigEditor(gainVM, rowVM, GainPresetStore::shared(), sheet);
    sheet->setParent(host);
    component.setInitialProperties(sheet, {{QStringLiteral("editor"), QVariant::fromValue(editor)},
                                           {QStringLiteral("parent"), QVariant::fromValue(host)}});
    component.completeCreate();
    m_openEditors.insert(rowVM, editor);
    // Gone once closed; a new opening starts from the entry's settings again.
    connect(sheet, SIGNAL(closed()), sheet, SLOT(deleteLater()));
}

void GainRowActions::revealOutput(GainItemVM* rowVM)
{
    if (!rowVM)
        return;
    const auto item = rowVM->item();
    if (item && item->outputURL)
        TavroWorkspace::shared().activateFileViewerSelectingURLs({*item->outputURL});
}

QString GainRowActions::artworkSource(GainItemVM* rowVM)
{
    if (!rowVM)
        return {};
    const auto item = rowVM->item();
    if (!item || !item->mediaInfo.artwork || item->mediaInfo.artwork->isEmpty())
        return {};
    const QString id = rowVM->itemIDText();
    artworkRows().insert(id, rowVM);
    return QStringLiteral("image://") + QLatin1String(artworkProviderId) + QLatin1Char('/') + id;
}
