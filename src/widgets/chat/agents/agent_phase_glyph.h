#pragma once

#include "models/agents/agent_activity.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QWidget>

namespace tolvik {

class AnimatedDots;

// The 16-point mark of what agents are doing, in the assistant colour: the
// attention glyph while they need the user, a turning ring while they work,
// the animated dots while they think. The ring stands still under reduced motion.
class AgentPhaseGlyph : public QWidget
{
    Q_OBJECT

public:
    explicit AgentPhaseGlyph(AgentPhase phase, QWidget* parent = nullptr);
    ~AgentPhaseGlyph() override;

    AgentPhase phase() const { return _phase; }
    bool isTurning() const { return _turn.isRunning(); }
    AnimatedDots* dots() const { return _dots; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncTurn();

    AgentPhase _phase;
    SpinnerRotation _turn;
    AnimatedDots* _dots = nullptr;
};

} // namespace tolvik
