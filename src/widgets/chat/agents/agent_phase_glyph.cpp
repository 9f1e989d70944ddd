#include "widgets/chat/agents/agent_phase_glyph.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/typing_indicator.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kAgentPhaseAttentionGlyph = 0xE077; // circle-alert

} // namespace

AgentPhaseGlyph::AgentPhaseGlyph(AgentPhase phase, QWidget* parent) : QWidget(parent), _phase(phase), _turn(this)
{
    setObjectName(QStringLiteral("agent-phase-glyph"));
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_phase == AgentPhase::thinking) {
        _dots = new AnimatedDots(currentTokens().colors.accentPurple, this);
        _dots->setGeometry(rect());
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this] { syncTurn(); });
}

AgentPhaseGlyph::~AgentPhaseGlyph() = default;

void AgentPhaseGlyph::syncTurn()
{
    if (_phase == AgentPhase::working && isVisible() && !ReducedMotion::instance().enabled())
        _turn.start();
    else
        _turn.stop();
    update();
}

void AgentPhaseGlyph::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncTurn();
}

void AgentPhaseGlyph::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _turn.stop();
}

void AgentPhaseGlyph::paintEvent(QPaintEvent*)
{
    const QColor color = currentTokens().colors.accentPurple;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (_phase) {
    case AgentPhase::needsYou:
        paintAppGlyph(p, QRectF(rect()), kAgentPhaseAttentionGlyph, 16, color);
        break;
    case AgentPhase::working: {
        // A three-quarter ring with a 2-point stroke, turned by the clock.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.translate(ring.center());
        p.rotate(_turn.degrees());
        p.translate(-ring.center());
        QPen pen(color, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(ring, 0, 270 * 16);
        break;
    }
    case AgentPhase::thinking:
        break; // the dots draw themselves
    }
}

} // namespace tolvik
