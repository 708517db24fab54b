#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// Undo and redo stacks of registered closures. A registration outside a group is
// one step; beginUndoGrouping()/endUndoGrouping() make one step of all registered
// in between (nested groups join the outermost). Registrations made while undoing
// form the redo step; those made while redoing form the next undo step. A new
// ordinary registration clears the redo stack. Holders keep it weakly (QPointer).
class TavroUndoManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY stacksChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY stacksChanged)

public:
    explicit TavroUndoManager(QObject* parent = nullptr);

    // The action runs only while `target` still exists.
    void registerUndo(QObject* target, std::function<void()> action);
    // Drops every step and every action registered for `target`.
    void removeAllActions();
    void removeAllActions(QObject* target);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }

    // Performs the top step, its actions in reverse order of registration.
    // Ignored while a group is open or another step runs.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

Q_SIGNALS:
    void stacksChanged();

private:
    struct Action {
        QPointer<QObject> target;
        std::function<void()> run;
    };
    using Step = QList<Action>;
    enum class Mode { normal, undoing, redoing };

    void perform(QList<Step>& from, Mode mode);

    QList<Step> m_undoStack;
    QList<Step> m_redoStack;
    Step m_openGroup;
    int m_groupingLevel = 0;
    Mode m_mode = Mode::normal;
};
