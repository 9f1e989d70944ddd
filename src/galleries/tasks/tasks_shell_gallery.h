#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class RouterView;

enum class TasksShellGalleryLook { list, selection, task, narrow, trash, filters, filtersSheet, navigator };

// The task workspace inside its router over a store of 200 fixture tasks grouped by status, one
// of them expanded: the full-width list, selection mode, a task open beside the navigator, a
// narrow window, the trash, the filters rail open (wide) or as its sheet (narrow), and the
// navigator beside a task page whose subtasks and rooms it shows.
class TasksShellGallery : public QWidget
{
public:
    explicit TasksShellGallery(TasksShellGalleryLook look, QWidget* parent = nullptr);
    ~TasksShellGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    RouterView* _router = nullptr;
    QString _location;
};

} // namespace tolvik
