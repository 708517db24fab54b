/*
 * Keeps each step as a list of closures with weak targets. registerUndo and endUndoGrouping push
 * steps onto the stack that the current mode selects. perform() replays one step inside a group,
 * so the actions' own registrations become the opposite step.
 */
#include "TavroUndoManager.h"

TavroUndoManager::TavroUndoManager(QObject* parent) : QObject(parent) {}

void TavroUndoManager::registerUndo(QObject* target, std::function<void()> action)
{
    Action entry{target, std::move(action)};
    if (m_groupingLevel > 0) {
        m_openGroup.append(std::move(entry));
        return;
    }
    // While undoing, registrations feed the redo stack; while redoing or in normal mode, the undo
    // stack; only a normal registration clears redo.
    QList<Step>& stack = m_mode == Mode::undoing ? m_redoStack : m_undoStack;
    if (m_mode == Mode::normal)
        m_redoStack.clear();
    stack.append(Step{std::move(entry)});
    Q_EMIT stacksChanged();
}

void TavroUndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroup.clear();
    Q_EMIT stacksChanged();
}

void TavroUndoManager::removeAllActions(QObject* target)
{
    const auto dropTarget = [target](Step& step) {
        // Actions whose target is already destroyed are dropped as well, and steps left empty are
        // then removed from the stack.
        step.removeIf([target](const Action& a) { return a.target.isNull() || a.target == target; });
    };
    for (QList<Step>* stack : {&m_undoStack, &m_redoStack}) {
        for (Step& step : *stack)
            dropTarget(step);
        stack->removeIf([](const Step& step) { return step.isEmpty(); });
    }
    dropTarget(m_openGroup);
    Q_EMIT stacksChanged();
}

void TavroUndoManager::beginUndoGrouping()
{
    ++m_groupingLevel;
}

void TavroUndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0)
        return;
    if (--m_groupingLevel > 0)
        return;
    // The outermost end hands over the collected actions; an empty group adds no step and emits no
    // signal.
    Step group = std::exchange(m_openGroup, {});
    if (group.isEmpty())
        return;
    QList<Step>& stack = m_mode == Mode::undoing ? m_redoStack : m_undoStack;
    if (m_mode == Mode::normal)
        m_redoStack.clear();
    stack.append(std::move(group));
    Q_EMIT stacksChanged();
}

void TavroUndoManager::undo()
{
    perform(m_undoStack, Mode::undoing);
}

void TavroUndoManager::redo()
{
    perform(m_redoStack, Mode::redoing);
}

void TavroUndoManager::perform(QList<Step>& from, Mode mode)
{
    if (m_groupingLevel > 0 || m_mode != Mode::normal || from.isEmpty())
        return;
    // The step is taken off before its actions run and is not put back; actions whose target is
    // gone are skipped.
    const Step step = from.takeLast();
    m_mode = mode;
    // What the actions register in turn becomes one opposite step.
    beginUndoGrouping();
    for (auto it = step.crbegin(); it != step.crend(); ++it)
        if (it->target)
            it->run();
    endUndoGrouping();
    m_mode = Mode::normal;
    Q_EMIT stacksChanged();
}
