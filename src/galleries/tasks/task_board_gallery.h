#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class TaskBoardGalleryLook { status, priority, cards, trash };

// The task board over a 40-task fixture: grouped by status (with one column marked as a drop
// target), by priority, a column of cards in their variants (parent title, preview, facts,
// selection, the stage-board look), and the trash page.
class TaskBoardGallery : public QWidget
{
public:
    explicit TaskBoardGallery(TaskBoardGalleryLook look, QWidget* parent = nullptr);
    ~TaskBoardGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
    QWidget* _view = nullptr;
};

} // namespace tolvik
