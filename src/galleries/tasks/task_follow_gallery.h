#pragma once

#include <QWidget>

namespace tolvik {

// The task page's follow toggle in its three looks: follow, following, and locked by ownership.
class TaskFollowGallery : public QWidget
{
public:
    explicit TaskFollowGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
