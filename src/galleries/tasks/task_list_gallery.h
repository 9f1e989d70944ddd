#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;
class TasksListView;

enum class TaskListGalleryLook { grouped, selection, narrow, trash, dragging };

// The task list over a 200-task fixture in a window of its own: grouped by status with expanded
// tasks (subtasks, a conversation, a child composer), in selection mode with the bulk bar, at a
// phone's width, the trash with restore buttons, and a row dragged over another row's top edge.
class TaskListGallery : public QWidget
{
public:
    explicit TaskListGallery(TaskListGalleryLook look, QWidget* parent = nullptr);
    ~TaskListGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    TasksListView* _view = nullptr;
};

} // namespace tolvik
