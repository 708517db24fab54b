#pragma once

#include "kept/TavroRecentFiles.h"
#include "views/TavroQmlTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Turns the entries the list chooser hands back into the files they stand for,
// for the recent-files picker.
class TavroRecentPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TavroRecentFiles* recentFiles READ recentFiles WRITE setRecentFiles NOTIFY recentFilesChanged)
    // The entries, for the chooser.
    Q_PROPERTY(TavroListObject* list READ list NOTIFY recentFilesChanged)

public:
    explicit TavroRecentPicker(QObject* parent = nullptr);

    TavroRecentFiles* recentFiles() const { return m_recentFiles; }
    void setRecentFiles(TavroRecentFiles* recentFiles);
    TavroListObject* list() const;

    // The URL of each entry, in the order given, with access to it started;
    // ids no longer listed are skipped.
    static QList<QUrl> urlsFor(const TavroList<TavroRecentItem>& list, const QList<QUuid>& ids);
    Q_INVOKABLE QList<QUrl> urlsFor(const QVariantList& ids) const;

Q_SIGNALS:
    void recentFilesChanged();

private:
    QPointer<TavroRecentFiles> m_recentFiles;
};
