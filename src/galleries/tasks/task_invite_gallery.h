#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

struct TaskGalleryStore;
class OverlayHost;
class SnackBarHost;

enum class TaskInviteLook {
    members, // assignees, the Me row, members with one chosen person and their role chips
    email,   // a typed address nobody answers to: the notice and its invite button
    denied,  // a user who may not assign
};

// The task's invite dialog over the gallery's task store, opened as the window's panel.
class TaskInviteGallery : public QWidget
{
public:
    explicit TaskInviteGallery(TaskInviteLook look, QWidget* parent = nullptr);
    ~TaskInviteGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TaskInviteLook _look;
    std::unique_ptr<TaskGalleryStore> _store;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    bool _opened = false;
};

} // namespace tolvik
