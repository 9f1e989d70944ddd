#pragma once

#include <QWidget>

namespace tolvik {

// The cycle chip of a task row and the cycle picker in their looks (a current cycle, a done one
// that still reads, the bulk bar's button), the status colours, progress bars and the bare track.
class CyclesGallery : public QWidget
{
public:
    explicit CyclesGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
