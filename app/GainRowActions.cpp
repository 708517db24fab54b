#include "GainRowActions.h"

#include "GainConfigEditor.h"
#include "GainItemVM.h"
#include "GainPresetStore.h"
#include "GainViewModel.h"
#include "TavroWorkspace.h"

#include <QCoreApplication>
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

QImage artworkOf(const QString& id, const QSize& requested)
{
    const QPointer<GainItemVM> row = artworkRows().value(id);
    if (!row)
        return {};
    QImage image = row->artwork();
    // Covers can be large; a row shows them at 48 points.
    const QSize bound = requested.isValid() ? requested : QSize(96, 96);
    if (!image.isNull() && (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

class ArtworkProvider : public QQuickImageProvider {
public:
    ArtworkProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        QImage image;
        // The row view models live on the main thread; an asynchronous load asks there.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            image = artworkOf(id, requestedSize);
        else
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { image = artworkOf(id, requestedSize); },
                Qt::BlockingQueuedConnection);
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
