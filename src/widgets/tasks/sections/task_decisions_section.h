#pragma once

#include "models/tasks/records/task_decision.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class TaskSection;

// "Decisions": what an agent decided in the task's terminal sessions, one row each, with a remove
// control for users who may edit the task. With no decisions it takes no space; a failed read
// shows the error with a retry instead.
class TaskDecisionsSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDesktopWidth = 768;

    explicit TaskDecisionsSection(QString taskId, bool canRemove, QWidget* parent = nullptr);
    ~TaskDecisionsSection() override;

    const QString& taskId() const { return _taskId; }
    // Another task: its list is emptied at once and taskChanged is told.
    void setTaskId(const QString& taskId);
    void setCanRemove(bool canRemove);
    bool canRemove() const { return _canRemove; }

    void setDecisions(QList<TaskDecision> decisions);
    const QList<TaskDecision>& decisions() const { return _decisions; }
    // The read failed (retrying: a retry runs now); cleared by setDecisions.
    void setLoadFailed(bool retrying);
    bool loadFailed() const { return _failed; }

    // The rows' texts, one line each: summary, then detail and the source line when present.
    QStringList rowTexts() const;
    // Whether the remove control of a decision is shown (hovered row, or a narrow window).
    bool removeShown(const QString& decisionId) const;
    // The remove control's press, as the user's.
    void pressRemove(const QString& decisionId);

Q_SIGNALS:
    void taskChanged(const QString& taskId);
    void removeRequested(const QString& decisionId);
    void retryRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QString _taskId;
    bool _canRemove;
    bool _failed = false;
    bool _retrying = false;
    QList<TaskDecision> _decisions;
    QVBoxLayout* _home;
    TaskSection* _section = nullptr;
};

} // namespace tolvik
