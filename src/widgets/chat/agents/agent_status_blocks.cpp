#include "widgets/chat/agents/agent_status_blocks.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <functional>

namespace tolvik {

namespace {

constexpr char32_t kAgentBlockErrorGlyph = 0xE077; // alert-circle
constexpr char32_t kAgentBlockStopGlyph = 0xE167;  // square

QColor agentBlockErrorColor()
{
    return currentTokens().color(ColorRole::Error);
}

QColor agentBlockMutedColor()
{
    QColor c = currentTokens().color(ColorRole::TextPrimary);
    c.setAlphaF(c.alphaF() * 0.6);
    return c;
}

// A 14-point icon-font mark in a colour read from the theme at paint time.
class AgentBlockMark final : public QWidget
{
public:
    AgentBlockMark(char32_t glyph, std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(glyph), _color(std::move(color))
    {
        setFixedSize(14, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(p, QRectF(rect()), _glyph, 14, _color());
    }

private:
    char32_t _glyph;
    std::function<QColor()> _color;
};

QLabel* agentBlockLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("agent-block-text"));
    QFont font = AppleTypography::role(AppleTypography::regular(), pixelSize).toFont();
    label->setFont(font);
    return label;
}

void agentBlockTint(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The mark and the text in one row; each item is aligned, not the row, whose alignment would
// hold it to its widest form's height and cut the text's wrapped lines at a narrow width.
QHBoxLayout* agentBlockRow(QWidget* owner, int bottomGap)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, bottomGap);
    row->setSpacing(6);
    return row;
}

} // namespace

AgentTurnErrorBlock::AgentTurnErrorBlock(const QString& text, QWidget* parent)
    : QWidget(parent), _label(agentBlockLabel(text, 12, this))
{
    setObjectName(QStringLiteral("agent-error-block"));
    QHBoxLayout* row = agentBlockRow(this, 4);
    row->addWidget(new AgentBlockMark(kAgentBlockErrorGlyph, agentBlockErrorColor, this), 0, Qt::AlignTop);
    row->addWidget(_label, 1, Qt::AlignTop);
    agentBlockTint(_label, agentBlockErrorColor());
    connect(&ThemeController::instance(), &ThemeController::changed, this,
            [this] { agentBlockTint(_label, agentBlockErrorColor()); });
}

QString AgentTurnErrorBlock::text() const
{
    return _label->text();
}

AgentStoppedBlock::AgentStoppedBlock(const QString& text, QWidget* parent)
    : QWidget(parent), _label(agentBlockLabel(text, 10, this))
{
    setObjectName(QStringLiteral("agent-stopped-block"));
    QHBoxLayout* row = agentBlockRow(this, 0);
    row->addWidget(new AgentBlockMark(kAgentBlockStopGlyph, agentBlockMutedColor, this), 0, Qt::AlignVCenter);
    row->addWidget(_label, 1, Qt::AlignVCenter);
    agentBlockTint(_label, agentBlockMutedColor());
    connect(&ThemeController::instance(), &ThemeController::changed, this,
            [this] { agentBlockTint(_label, agentBlockMutedColor()); });
}

QString AgentStoppedBlock::text() const
{
    return _label->text();
}

AgentAwaitingInputBlock::AgentAwaitingInputBlock(const QString& text, QWidget* parent)
    : QWidget(parent), _line(new AgentStatusLine(AgentPhase::needsYou, text, this))
{
    setObjectName(QStringLiteral("agent-awaiting-block"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_line, 0, Qt::AlignLeft);
    row->addStretch(1);
}

QString AgentAwaitingInputBlock::text() const
{
    return _line->text();
}

} // namespace tolvik
