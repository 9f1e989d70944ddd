#pragma once

#include <QWidget>

namespace tolvik {

// The tabs, segmented control, switches and filter pill rows in their main
// looks, for screenshots and for looking at them by eye.
class TabsGallery : public QWidget
{
public:
    explicit TabsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
