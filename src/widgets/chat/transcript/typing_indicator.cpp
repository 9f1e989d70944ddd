#include "widgets/chat/transcript/typing_indicator.h"

#include "core/chat/chat_wire_readers.h"
#include "core/layout/chat_transcript_spacing.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_activity.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/ui/motion/while_shown.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tolvik {

namespace {

constexpr int kTypingLineVertical = 4;
constexpr int kTypingGlyphBox = 12;

} // namespace

QStringList typingDisplayNames(const QStringList& typingIds, const QList<ChatParticipant>& participants,
                               const std::function<std::optional<QString>(const QString& personId)>& liveNameOf)
{
    QHash<QString, const ChatParticipant*> byId;
    for (const ChatParticipant& participant : participants)
        byId.insert(participant.id, &participant);
    QStringList names;
    for (const QString& id : typingIds) {
        const ChatParticipant* participant = byId.value(id);
        if (!participant)
            continue;
        std::optional<QString> live;
        if (!isAgentActor(participant->actorKind) && liveNameOf)
            live = liveNameOf(participant->id);
        names.append(live && !live->isEmpty() ? *live : participant->name);
    }
    if (names.isEmpty())
        names.append(QStringLiteral("Someone"));
    return names;
}

QString typingLineText(const QStringList& names, const std::optional<QString>& agentLabel)
{
    QStringList items;
    if (!names.isEmpty())
        items.append(chatTypingText(names));
    if (agentLabel && !agentLabel->isEmpty())
        items.append(*agentLabel);
    return items.join(QStringLiteral(" · "));
}

AnimatedDots::AnimatedDots(std::optional<QColor> colour, QWidget* parent) : QWidget(parent), _colour(colour)
{
    setObjectName(QStringLiteral("animatedDots"));
    _animation = new QVariantAnimation(this);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(kCycleMs);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setValue(value.toDouble()); });
    // A room's typing line is hidden most of the time.
    _loop = new WhileShown(this, _animation);
}

bool AnimatedDots::isAnimating() const
{
    return _loop->isRunning();
}

double AnimatedDots::phaseOf(int dot, double value)
{
    return (std::sin(2 * std::numbers::pi * (value - 0.33 * dot)) + 1) / 2;
}

QSize AnimatedDots::sizeHint() const
{
    // Margins 3, 4 and 3 on each side of the three dots.
    return {3 * kDot + 2 * (3 + 4 + 3), kDot};
}

void AnimatedDots::setValue(double value)
{
    _value = value;
    update();
}

void AnimatedDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = _colour.value_or(currentTokens().color(ColorRole::TextPrimary));
    colour.setAlphaF(1.0);
    const QSize hint = sizeHint();
    const double scale = std::min(1.0, std::min(width() / double(hint.width()), height() / double(hint.height())));
    painter.translate((width() - hint.width() * scale) / 2, (height() - hint.height() * scale) / 2);
    painter.scale(scale, scale);
    double x = 0;
    for (int i = 0; i < 3; ++i) {
        const int margin = i == 1 ? 4 : 3;
        x += margin;
        const double t = phaseOf(i, _value);
        const double size = kDot * scaleOf(t);
        painter.setOpacity(opacityOf(t));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x + (kDot - size) / 2, (kDot - size) / 2, size, size));
        x += kDot + margin;
    }
}

TypingIndicatorWidget::TypingIndicatorWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("typingIndicator"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(6);
    _dots = new AnimatedDots(std::nullopt, this);
    _dots->setFixedSize(kTypingGlyphBox, kTypingGlyphBox);
    _dots->setAccessibleName(QString());
    row->addWidget(_dots);
    _thinking = new QLabel(QStringLiteral("✦"), this);
    _thinking->setObjectName(QStringLiteral("typingThinkingGlyph"));
    _thinking->setFixedSize(kTypingGlyphBox, kTypingGlyphBox);
    _thinking->setAlignment(Qt::AlignCenter);
    _thinking->hide();
    row->addWidget(_thinking);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("typing_line_text"));
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(AppleTypography::role(400, 12).toFont());
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    _label->setPalette(palette);
    row->addWidget(_label, 1);
    placeInsets();
    hide();
}

int TypingIndicatorWidget::leftInsetAt(int viewportWidth)
{
    return int(ChatTranscriptSpacing::forLayout(usesSheetAt(viewportWidth)).textInset());
}

void TypingIndicatorWidget::placeInsets()
{
    const int viewport = window() ? window()->width() : width();
    const ChatTranscriptSpacing spacing = ChatTranscriptSpacing::forLayout(usesSheetAt(viewport));
    layout()->setContentsMargins(int(spacing.textInset()), kTypingLineVertical, int(spacing.gutter),
                                 kTypingLineVertical);
}

void TypingIndicatorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeInsets();
}

void TypingIndicatorWidget::setLine(const QStringList& names, const std::optional<QString>& agentLabel)
{
    const QString text = typingLineText(names, agentLabel);
    const bool agent = agentLabel && !agentLabel->isEmpty();
    _dots->setVisible(!agent);
    _thinking->setVisible(agent);
    if (text == _label->text() && isVisible() == !text.isEmpty())
        return;
    _label->setText(text);
    setAccessibleName(text);
    setVisible(!text.isEmpty());
    placeInsets();
    // A live region: the change is announced.
    QAccessibleEvent announce(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
}

QString TypingIndicatorWidget::text() const
{
    return _label->text();
}

bool TypingIndicatorWidget::showsDots() const
{
    return !_dots->isHidden();
}

QSize TypingIndicatorWidget::sizeHint() const
{
    if (_label->text().isEmpty())
        return {0, 0};
    return QWidget::sizeHint();
}

} // namespace tolvik
