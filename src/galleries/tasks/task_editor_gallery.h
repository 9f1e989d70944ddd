#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class TaskEditorGalleryLook { wide, narrow, notFound, draft, trashed, history, version };

// The task page over a fixture store: a wide window, a narrow one, still loading, a task with
// a draft shown, a trashed task, its version history docked, and an earlier version shown.
class TaskEditorGallery : public QWidget
{
public:
    explicit TaskEditorGallery(TaskEditorGalleryLook look, QWidget* parent = nullptr);
    ~TaskEditorGallery() override;

private:
    struct Fixture;
    std::unique_ptr<Fixture> _fixture;
};

} // namespace tolvik
