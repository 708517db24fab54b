#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One open, save or folder panel that the panel service wants shown, or the
// question before a save replaces a file. The panel host shows it and answers
// with accept() or reject(); the first answer counts.
class TavroPanelRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Requests are made by the panel service")
    Q_PROPERTY(Mode mode READ mode CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    // The confirm button's text; empty leaves the panel's own.
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)
    // For ConfirmReplace: the explanation under the question in `title`.
    Q_PROPERTY(QString message READ message CONSTANT)
    // Name filters such as "Files (*.mp3 *.wav)"; empty offers every file.
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
    // Where the panel starts; empty leaves it to the panel.
    Q_PROPERTY(QUrl currentFolder READ currentFolder CONSTANT)
    // SaveFile: the suggested file; ConfirmReplace: the file to be replaced.
    Q_PROPERTY(QUrl selectedFile READ selectedFile CONSTANT)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY finished)
    // The folder the panel showed when it closed, as the host tells it; empty
    // when it did not.
    Q_PROPERTY(QUrl shownFolder READ shownFolder WRITE setShownFolder NOTIFY shownFolderChanged)

public:
    enum Mode { OpenFile, OpenFiles, OpenFolder, SaveFile, ConfirmReplace };
    Q_ENUM(Mode)

    struct Options {
        Mode mode = OpenFile;
        QString title;
        QString acceptLabel;
        QString message;
        QStringList nameFilters;
        QUrl currentFolder;
        QUrl selectedFile;
        // Names the panel whose last folder the service keeps (see
        // TavroPanelService::lastFolder); empty keeps none.
        QString place;
        // SaveFile: the extension (without dot) a name that lacks it is given.
        QString defaultSuffix;
    };

    explicit TavroPanelRequest(const Options& options, QObject* parent = nullptr);

    const Options& options() const { return m_options; }
    Mode mode() const { return m_options.mode; }
    QString title() const { return m_options.title; }
    QString acceptLabel() const { return m_options.acceptLabel; }
    QString message() const { return m_options.message; }
    QStringList nameFilters() const { return m_options.nameFilters; }
    QUrl currentFolder() const { return m_options.currentFolder; }
    QUrl selectedFile() const { return m_options.selectedFile; }
    QString place() const { return m_options.place; }
    QString defaultSuffix() const { return m_options.defaultSuffix; }
    QUrl shownFolder() const { return m_shownFolder; }
    void setShownFolder(const QUrl& folder);
    bool isFinished() const { return m_finished; }
    // OK was pressed (ConfirmReplace: replace).
    bool isAccepted() const { return m_accepted; }
    // What the user chose; empty when the panel was cancelled.
    QList<QUrl> result() const { return m_result; }

    // OK with the chosen files or folder (none for ConfirmReplace).
    Q_INVOKABLE void accept(const QList<QUrl>& urls = {});
    Q_INVOKABLE void reject();

Q_SIGNALS:
    void finished();
    void shownFolderChanged();

private:
    Options m_options;
    QList<QUrl> m_result;
    QUrl m_shownFolder;
    bool m_finished = false;
    bool m_accepted = false;
};
