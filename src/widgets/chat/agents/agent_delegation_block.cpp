#include "widgets/chat/agents/agent_delegation_block.h"

#include "core/chat/chat_preview_text.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kDelegationAgentGlyph = 0xE1BB; // bot
constexpr char32_t kDelegationDoneGlyph = 0xE06C;  // check
constexpr char32_t kDelegationErrorGlyph = 0xE077; // alert-circle

QLabel* delegationText(const QString& text, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(typeRole(currentTokens().typography, 400, 12).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

std::optional<QString> agentDelegationPillText(const std::optional<QString>& status)
{
    if (status == QLatin1String("running"))
        return QStringLiteral("Working");
    if (status == QLatin1String("completed"))
        return QStringLiteral("Done");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("Stopped");
    if (status == QLatin1String("timed_out"))
        return QStringLiteral("Timed out");
    return std::nullopt;
}

QString agentDelegationLabel(const QString& text, const AgentDelegation& delegation)
{
    const QString preview = chatPreviewText(text);
    if (!preview.trimmed().isEmpty())
        return preview;
    return delegation.agentType.value_or(QStringLiteral("Sub-agent"));
}

AgentDelegationBlock::AgentDelegationBlock(const QString& text, const AgentDelegation& delegation,
                                           const ThreadRoomWatch& watchRoom,
                                           std::function<void(const ChatRoom&)> openThread,
                                           QWidget* parent)
    : QWidget(parent), _delegation(delegation), _openThread(std::move(openThread))
{
    setObjectName(QStringLiteral("agent-delegation"));
    const AppTokens& tokens = currentTokens();
    const QColor muted = withOpacity(tokens.colors.secondaryLabel, 0.7);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _line = new Pressable;
    _line->setObjectName(QStringLiteral("agent-delegation-line"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* icon = new GlyphLabel(kDelegationAgentGlyph, 14, [muted] { return muted; });
    icon->setBoxSize(QSize(14, 14));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    _label = new AgentElidedLabel(agentDelegationLabel(text, delegation),
                                  typeRole(tokens.typography, 400, 12).toFont(), muted);
    _label->setObjectName(QStringLiteral("agent-delegation-label"));
    row->addWidget(_label);
    if (const std::optional<QString> pill = agentDelegationPillText(delegation.status)) {
        QColor color = muted;
        QWidget* mark = nullptr;
        if (delegation.status == QLatin1String("running")) {
            auto* ring = new AppSpinner(AppSpinnerSize::xs);
            ring->setFixedSize(10, 10);
            mark = ring;
        } else {
            const bool done = delegation.status == QLatin1String("completed");
            color = done ? tokens.colors.success : tokens.color(ColorRole::Error);
            auto* glyph = new GlyphLabel(done ? kDelegationDoneGlyph : kDelegationErrorGlyph, 12, [color] { return color; });
            glyph->setBoxSize(QSize(12, 12));
            mark = glyph;
        }
        row->addSpacing(8);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addSpacing(4);
        _pill = delegationText(*pill, color);
        _pill->setObjectName(QStringLiteral("agent-delegation-pill"));
        row->addWidget(_pill, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    _line->setContent(content);
    _line->setMinimumWidth(1); // the label gives way, cut with an ellipsis
    _line->setInteractionEnabled(false);
    connect(_line, &Pressable::tapped, this, [this] {
        if (_room && _openThread)
            _openThread(*_room);
    });
    outer->addWidget(_line);
    if (watchRoom && delegation.threadRoomId)
        watchRoom(*delegation.threadRoomId, this, [this](const std::optional<ChatRoom>& r) { setThreadRoom(r); });
}

void AgentDelegationBlock::setThreadRoom(const std::optional<ChatRoom>& room)
{
    _room = room && _delegation.threadRoomId && room->id == *_delegation.threadRoomId ? room : std::nullopt;
    _line->setInteractionEnabled(isClickable());
    _line->setCursor(isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString AgentDelegationBlock::label() const
{
    return _label->text();
}

QString AgentDelegationBlock::pillText() const
{
    return _pill ? _pill->text() : QString();
}

bool AgentDelegationBlock::isClickable() const
{
    return _room.has_value() && static_cast<bool>(_openThread);
}

} // namespace tolvik
