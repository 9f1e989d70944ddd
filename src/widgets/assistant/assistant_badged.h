#pragma once

#include <QWidget>

namespace tolvik {

// An avatar with the assistant badge on its lower corner when `badged`
// (0.45 of the size, 10 to 16 points); the avatar alone otherwise.
class AssistantBadged : public QWidget
{
    Q_OBJECT

public:
    // Takes over `child`.
    AssistantBadged(QWidget* child, int size, bool badged, QWidget* parent = nullptr);

    bool isBadged() const { return _badged; }
    double badgeSize() const;
    QWidget* child() const { return _child; }

    QSize sizeHint() const override { return {_size, _size}; }

private:
    QWidget* _child;
    int _size;
    bool _badged;
};

} // namespace tolvik
