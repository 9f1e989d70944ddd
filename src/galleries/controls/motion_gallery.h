#pragma once

#include <QWidget>

namespace tolvik {

// Loading placeholders, motion marks and hover reveal, for screenshots and the eye.
class MotionGallery : public QWidget
{
public:
    explicit MotionGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
