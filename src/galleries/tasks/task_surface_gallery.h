#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The chrome of the task workspace: a board-lens header with the view switcher and the filters
// button, the search field, a lens row, and the surface of an empty workspace (lens pills, the
// lens's empty texts) from a still store.
class TaskSurfaceGallery : public QWidget
{
public:
    explicit TaskSurfaceGallery(QWidget* parent = nullptr);
    ~TaskSurfaceGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    QWidget* _content = nullptr;
};

} // namespace tolvik
