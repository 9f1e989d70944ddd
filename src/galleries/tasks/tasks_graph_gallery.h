#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class RouterView;

enum class TasksGraphGalleryLook { overview, focused };

// The task workspace in the graph view over 200 fixture tasks in eight features with
// dependencies, the graph offered by the feature policy: the filters rail open with its task
// tree, the graph fitted to the window, and the same graph focused on one feature.
class TasksGraphGallery : public QWidget
{
public:
    explicit TasksGraphGallery(TasksGraphGalleryLook look, QWidget* parent = nullptr);
    ~TasksGraphGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    RouterView* _router = nullptr;
};

} // namespace tolvik
