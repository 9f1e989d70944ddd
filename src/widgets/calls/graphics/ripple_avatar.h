#pragma once

#include "widgets/ui/motion/app_transition.h"
#include "widgets/people/person_avatar.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <optional>

class QHideEvent;
class QPaintEvent;
class QShowEvent;

namespace tolvik {

// One ring at a moment of the cycle: its scale about the centre and its opacity.
struct RippleRing
{
    double scale = 1;
    double opacity = 0;
};

// A person's avatar with three rings growing out of it while a call rings: a 2,800 ms cycle, the
// rings a third of it apart, each fading out by 70 % of its turn. It animates only while shown.
class RippleAvatar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 2800;
    static constexpr std::array<double, 3> kPhases{0.0, 1.0 / 3.0, 2.0 / 3.0};
    // The square's edge over the avatar's diameter, and the ring's share of the square.
    static constexpr double kSquareScale = 175.0 / 88.0;
    static constexpr double kRingShare = 4.0 / 7.0;

    // No ring colour: the primary colour.
    explicit RippleAvatar(PersonAvatarConfig avatar, std::optional<QColor> ringColor = std::nullopt,
                          QWidget* parent = nullptr);
    ~RippleAvatar() override;

    // A ring at controller value `v` (0..1) and `phase`.
    static RippleRing ringAt(double v, double phase);
    std::array<RippleRing, 3> rings() const;
    double progress() const { return _cycle.value(); }
    bool isAnimating() const { return _cycle.isRunning(); }
    PersonAvatar* avatar() const { return _avatar; }
    int edge() const;
    QColor ringColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void tick();

    PersonAvatar* _avatar;
    std::optional<QColor> _ringColor;
    AppTransition _cycle;
    bool _running = false;
};

// "Ringing..." after a small phone glyph, in the secondary label colour.
class RingingLabel : public QWidget
{
public:
    explicit RingingLabel(QWidget* parent = nullptr);

    static QString text() { return QStringLiteral("Ringing..."); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
};

} // namespace tolvik
