#pragma once

#include <QWidget>

namespace tolvik {

// Every control of the kit in its main looks, for screenshots and for looking
// at the controls by eye.
class ControlsGallery : public QWidget
{
public:
    explicit ControlsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
