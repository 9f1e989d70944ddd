#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppInteraction;
class RelationChip;
class TaskSectionError;

struct TaskRelationsStripInputs
{
    QStringList dependsOn;
    QStringList blocks;
    QHash<QString, QString> titles; // what is known of the linked tasks
    bool loading = false;
    bool failed = false;
    bool editable = false;
    bool desktop = true;
    bool operator==(const TaskRelationsStripInputs&) const = default;
};

// "Depends on" and "Blocks" of a task: a RelationChip per linked task ("Loading…", "Untitled",
// "Unavailable task" by what is known), an "Add task" trigger per relation for editors, and
// "Couldn't load linked tasks" with a retry after a failed fetch. Without links a reader sees
// nothing and an editor the two triggers.
class TaskRelationsStrip : public QWidget
{
    Q_OBJECT

public:
    explicit TaskRelationsStrip(QWidget* parent = nullptr);

    void setInputs(TaskRelationsStripInputs inputs);
    const TaskRelationsStripInputs& inputs() const { return _inputs; }

    // The chips of a relation ("depends_on", "blocks") in order.
    QList<RelationChip*> chips(const QString& wireKey) const;
    AppInteraction* addTrigger(const QString& wireKey) const { return _triggers.value(wireKey); }
    TaskSectionError* errorLine() const { return _error; }
    // What a chip's remove control does.
    void removeLink(const QString& wireKey, const QString& id);

Q_SIGNALS:
    void taskOpenRequested(const QString& taskId);
    void relationChanged(const QString& wireKey, const QStringList& ids);
    void addRequested(const QString& wireKey, QWidget* anchor);
    void retryRequested();

private:
    void rebuild();
    AppInteraction* makeTrigger(const QString& wireKey, const QString& label, const QString& relationLabel,
                                QWidget* parent);

    TaskRelationsStripInputs _inputs;
    bool _built = false;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    TaskSectionError* _error = nullptr;
    QHash<QString, QList<RelationChip*>> _chips;
    QHash<QString, AppInteraction*> _triggers;
};

} // namespace tolvik
