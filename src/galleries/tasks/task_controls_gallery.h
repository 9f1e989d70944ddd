#pragma once

#include <QWidget>

namespace tolvik {

class AnchoredMenu;

// The task controls with fixture values, for screenshots: every status and priority icon, the
// status chips, the status menu in each of its forms (one open), assignee avatars and the
// timer mark; below them the row badges and group headers.
class TaskControlsGallery : public QWidget
{
public:
    explicit TaskControlsGallery(QWidget* parent = nullptr);
    ~TaskControlsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AnchoredMenu* _openOnShow = nullptr;
};

} // namespace tolvik
