#pragma once

#include <QWidget>

namespace tolvik {

// A 4-point bar with round ends: the done share in the success colour on a faint track.
class SubtaskProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit SubtaskProgressBar(QWidget* parent = nullptr);

    // Clamped to 0..1.
    void setFraction(double fraction);
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _fraction = 0;
};

} // namespace tolvik
