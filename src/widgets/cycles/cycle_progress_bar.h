#pragma once

#include "models/cycles/cycle_progress.h"

#include <QWidget>

namespace tolvik {

class CycleProgressTrack;

// A cycle's progress: the track filling the width with the whole percent beside it (40 wide,
// right-aligned, ink 50, even figures), and under it one caption line in ink 40: "<done> of
// <scope> quests", the hours when the scope has any, and the awaiting part in ink 50.
class CycleProgressBar : public QWidget
{
public:
    explicit CycleProgressBar(CycleProgress progress = {}, QWidget* parent = nullptr);

    void setProgress(const CycleProgress& progress);
    const CycleProgress& progress() const { return _progress; }
    CycleProgressTrack* track() const { return _track; }
    // What is drawn, for tests and screen readers.
    QString percentText() const;
    CycleProgressCaption caption() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeTrack();

    CycleProgress _progress;
    CycleProgressTrack* _track = nullptr;
};

} // namespace tolvik
