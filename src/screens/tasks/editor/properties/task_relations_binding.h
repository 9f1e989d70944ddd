#pragma once

#include "providers/tasks/links/task_property_calls.h"
#include "screens/tasks/task_lens_navigation.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class TaskPatchMap;
class TaskRelationsStrip;

// Binds a TaskRelationsStrip to the task: titles from the task store, the missing ones fetched
// once per set of ids (again only by the retry or a new set), links written through `onChanged`
// and added or removed in the link picker.
class TaskRelationsBinding : public QObject
{
public:
    struct Config
    {
        std::function<void(const TaskPatchMap&)> onChanged;
        TaskPropertyCalls calls; // empty: the window's
        TaskNavigate navigate;   // empty: the router above the strip
    };

    TaskRelationsBinding(StateContainer& state, TaskRelationsStrip* strip, Config config);

    void setTask(const Task& task, bool editable);
    // Fetches the missing ids again (the error line's retry).
    void retry();
    // What the picker's pick and remove do for a relation.
    void pick(const QString& wireKey, const QString& id);
    void unpick(const QString& wireKey, const QString& id);
    int fetchesStarted() const { return _fetches; }

private:
    void render();
    void scheduleResolve();
    void resolve(const QStringList& ids, bool retry);
    [[nodiscard]] QCoro::Task<void> fetch(QString key, QStringList ids);
    [[nodiscard]] QCoro::Task<void> openPicker(QString wireKey, QPointer<QWidget> anchor);
    QHash<QString, QString> storeTitles() const;

    StateContainer& _state;
    QPointer<TaskRelationsStrip> _strip;
    Config _config;
    std::optional<Task> _task;
    bool _editable = false;
    QHash<QString, QString> _titles;
    std::optional<QString> _resolvedKey;
    bool _loading = false;
    bool _failed = false;
    bool _scheduled = false;
    int _fetches = 0;
    QStringList _working; // the picker's copy of the relation it edits
};

} // namespace tolvik
