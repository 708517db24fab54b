#pragma once

#include "TavroListObject.h"
#include "choosers/TavroListSelection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The list chooser's own selection for one presentation, over any TavroList.
// It starts empty whatever the list holds, and mirrors each real change into
// the list: a set through setSelection(), an emptied single selection through
// clearSelection(). OK follows the list's selection, not the rows'.
//
// Clicks and keys follow TavroListSelection, the rule of every list.
class TavroListChooserState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TavroListObject* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(bool allowMultipleSelection READ allowMultipleSelection WRITE setAllowMultipleSelection NOTIFY
                   allowMultipleSelectionChanged)
    Q_PROPERTY(bool okEnabled READ okEnabled NOTIFY okEnabledChanged)
    // The ids the rows show as selected.
    Q_PROPERTY(QVariantList viewSelection READ viewSelection NOTIFY viewSelectionChanged)

public:
    explicit TavroListChooserState(QObject* parent = nullptr);

    TavroListObject* list() const { return m_list; }
    void setList(TavroListObject* list);
    bool allowMultipleSelection() const { return m_allowMultipleSelection; }
    void setAllowMultipleSelection(bool allow);
    bool okEnabled() const { return m_list && !m_list->isSelectionEmpty(); }
    QVariantList viewSelection() const;

    // A new presentation: the rows start unselected; the list keeps its selection.
    Q_INVOKABLE void reset();
    Q_INVOKABLE bool isSelected(const QVariant& id) const;
    Q_INVOKABLE void clickRow(const QVariant& id, int modifiers);
    void click(const QUuid& id, Qt::KeyboardModifiers modifiers);
    // A key pressed in the list while the keyboard stands on `currentRow` (-1:
    // on none). Answers the row the keyboard then stands on, or KeyIgnored for a
    // key that is not the list's.
    Q_INVOKABLE int keyPressed(int key, int modifiers, int currentRow);
    enum ListKey { KeyIgnored = -2 };
    Q_ENUM(ListKey)

    // What OK hands back: with multiple selection the list's selected ids that
    // name a listed element, in the selection's own order (TavroList::selectedItems);
    // with single selection the chosen id while it is listed, else nothing.
    QList<QUuid> confirmIds() const;
    Q_INVOKABLE QVariantList confirmIdList() const;
    // The folder of a local file, as the desktop writes paths; empty for anything else.
    Q_INVOKABLE static QString folderText(const QUrl& url);

Q_SIGNALS:
    void listChanged();
    void allowMultipleSelectionChanged();
    void okEnabledChanged();
    void viewSelectionChanged();

private:
    void setMultiSelection(const QSet<QUuid>& ids);
    void setSingleSelection(const std::optional<QUuid>& id);
    bool hasSelection() const;
    // Applies what the rule decided; the anchor follows it.
    void apply(const TavroListSelection::Outcome& outcome);

    QPointer<TavroListObject> m_list;
    bool m_allowMultipleSelection = false;
    QSet<QUuid> m_multiSelection;
    std::optional<QUuid> m_singleSelection;
    std::optional<QUuid> m_anchor;
};
