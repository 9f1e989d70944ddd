#pragma once

#include <QWidget>

namespace tolvik {

// An avatar with the assistant badge over its lower right corner when
// `badged`; the avatar alone otherwise. The badge is 0.45 of the avatar's
// size (10 to 16 points) and overhangs the avatar by a fifth of its own
// diameter, so the control is that much larger than the avatar.
class AssistantBadged : public QWidget
{
public:
    // Takes over `child`.
    AssistantBadged(QWidget* child, int size, bool badged, QWidget* parent = nullptr);

    bool isBadged() const { return _badged; }
    double badgeSize() const;
    QWidget* child() const { return _child; }
    // The surface-coloured ring holding the assistant avatar; none without the badge.
    QWidget* badge() const { return _badge; }

    QSize sizeHint() const override;

    // The badge's diameter for an avatar of `size` points.
    static double badgeSizeFor(double size);

private:
    QWidget* _child;
    QWidget* _badge = nullptr;
    int _size;
    bool _badged;
};

} // namespace tolvik
