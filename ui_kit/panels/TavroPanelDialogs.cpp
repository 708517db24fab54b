#include "TavroPanelDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

namespace {

// The window the dialog belongs to: the focused one, else the first shown.
QWindow* ownerWindow()
{
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            return window;
    return nullptr;
}

// The files the user typed by name that the dialog left out of its answer. Typed
// beside files it shows, a name its filter hides (a playlist in the Add panel) is
// dropped without a word; handed on, it is refused with one.
QList<QUrl> typedButLeftOut(const QFileDialog& dialog, const QList<QUrl>& chosen)
{
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return {};
    const QString text = edit->text();
    QStringList names;
    if (text.contains(u'"')) {
        // "one.mp3" "two.mp3": every other piece is a name.
        const QStringList pieces = text.split(u'"');
        for (qsizetype i = 1; i < pieces.size(); i += 2)
            names.append(pieces[i]);
    } else {
        names.append(text);
    }
    QList<QUrl> leftOut;
    for (const QString& name : std::as_const(names)) {
        if (name.isEmpty())
            continue;
        const QFileInfo file(QDir(dialog.directory()).filePath(name));
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(file.absoluteFilePath()));
        if (file.exists() && !file.isDir() && !chosen.contains(url) && !leftOut.contains(url))
            leftOut.append(url);
    }
    return leftOut;
}

} // namespace

TavroPanelDialogs::TavroPanelDialogs(TavroPanelService* service, QObject* parent)
    : QObject(parent), m_service(service)
{
    connect(service, &TavroPanelService::requested, this, &TavroPanelDialogs::show);
}

TavroPanelDialogs::~TavroPanelDialogs()
{
    delete m_dialog;
}

QFileDialog* TavroPanelDialogs::makeDialog(const TavroPanelRequest& request, const QUrl& folder)
{
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The service asks before replacing, the same way for every dialog.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    switch (request.mode()) {
    case TavroPanelRequest::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case TavroPanelRequest::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case TavroPanelRequest::OpenFolder:
        // Not read-only: new folders can be made, and the folder shown is chosen
        // when none in it is selected.
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case TavroPanelRequest::SaveFile:
    case TavroPanelRequest::ConfirmReplace:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!request.title().isEmpty())
        dialog->setWindowTitle(request.title());
    if (!request.acceptLabel().isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel());
    if (!request.nameFilters().isEmpty())
        dialog->setNameFilters(request.nameFilters());
    dialog->setDirectoryUrl(request.currentFolder().isLocalFile() ? request.currentFolder() : folder);
    if (request.selectedFile().isLocalFile())
        dialog->selectUrl(request.selectedFile());
    return dialog;
}

void TavroPanelDialogs::show(TavroPanelRequest* request)
{
    if (!request || request->isFinished() || request->mode() == TavroPanelRequest::ConfirmReplace)
        return;
    delete m_dialog;
    QFileDialog* dialog = makeDialog(*request, m_lastFolder);
    m_dialog = dialog;
    const QPointer<TavroPanelRequest> asked(request);
    connect(dialog, &QDialog::finished, this, [this, dialog, asked](int result) {
        m_lastFolder = dialog->directoryUrl();
        if (asked && !asked->isFinished()) {
            asked->setShownFolder(m_lastFolder);
            if (result == QDialog::Accepted) {
                QList<QUrl> urls = dialog->selectedUrls();
                if (dialog->fileMode() == QFileDialog::ExistingFiles)
                    urls += typedButLeftOut(*dialog, urls);
                asked->accept(urls);
            } else
                asked->reject();
        }
        if (m_dialog == dialog)
            m_dialog = nullptr;
        dialog->deleteLater();
    });
    // A request answered elsewhere, or cancelled as the service goes, takes its dialog with it.
    connect(request, &TavroPanelRequest::finished, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->reject();
    });
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->winId(); // makes the window handle the owner is set on
    if (QWindow* owner = ownerWindow(); owner && dialog->windowHandle() && owner != dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(owner);
    dialog->open();
}
