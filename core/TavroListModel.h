#pragma once

#include "TavroListObject.h"

#include <QAbstractListModel>
#include <QPointer>

// Shows any TavroList to views: one row per element with its fields and whether
// it is selected. Follows the list row by row (an update changes one row, an
// append inserts rows) and resets only when the list replaces its elements.
class TavroListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(TavroListObject* list READ list WRITE setList NOTIFY listChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        DetailRole,
        UrlRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit TavroListModel(TavroListObject* list = nullptr, QObject* parent = nullptr);

    TavroListObject* list() const { return m_list; }
    void setList(TavroListObject* list);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void listChanged();

private:
    void connectList();
    void emitSelectionRows();

    QPointer<TavroListObject> m_list;
    QSet<QUuid> m_shownSelection;
};
