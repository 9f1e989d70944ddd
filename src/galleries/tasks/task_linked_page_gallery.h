#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class TaskLinkedPageGalleryLook { column, item };

// The task page framed by its linked column over a fixture store: the sections docked in the
// column beside the page, and a subtask open as the column's item.
class TaskLinkedPageGallery : public QWidget
{
public:
    explicit TaskLinkedPageGallery(TaskLinkedPageGalleryLook look, QWidget* parent = nullptr);
    ~TaskLinkedPageGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
