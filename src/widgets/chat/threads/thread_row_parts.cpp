#include "widgets/chat/threads/thread_row_parts.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {

namespace thread_row_parts_detail {

constexpr char32_t kThreadPartsChevronRight = 0xE06F;
constexpr char32_t kThreadPartsPhaseNeedsYou = 0xE0A0; // circle-alert
constexpr char32_t kThreadPartsPhaseWorking = 0xE1BB;  // bot

QFont threadPartsFont(double size, int weight)
{
    QFont font = chatRowFont(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Three still dots in a 20 by 12 box.
class ThreadPartsTypingDots : public QWidget
{
public:
    ThreadPartsTypingDots()
    {
        setFixedSize(20, 12);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTokens().ink(InkStep::ink60));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(4 + i * 6, 6), 2, 2);
    }
};

} // namespace thread_row_parts_detail

QString threadUnreadPipText(qint64 count, bool mention, bool withCount)
{
    const QString number = count > 99 ? QStringLiteral("99+") : QString::number(count);
    if (mention)
        return withCount ? QStringLiteral("@") + number : QStringLiteral("@");
    return number;
}

QPainterPath threadRowElbowPath(double width, double height, double radius)
{
    const double bottom = height - 0.75;
    const double r = std::clamp(radius, 0.0, std::max(bottom, 0.0));
    QPainterPath path(QPointF(0.75, 0));
    path.lineTo(0.75, bottom - r);
    path.quadTo(QPointF(0.75, bottom), QPointF(r + 0.75, bottom));
    path.lineTo(width, bottom);
    return path;
}

QString threadAgentActivityText(const AgentActivity& activity)
{
    const qsizetype count = activity.agents.size();
    if (count == 0)
        return {};
    const bool listening = std::all_of(activity.agents.begin(), activity.agents.end(),
                                       [](const AgentActivityMember& a) { return a.listening; });
    const auto verb = [&](bool one) {
        switch (activity.phase) {
        case AgentPhase::needsYou:
            return one ? QStringLiteral("needs you") : QStringLiteral("need you");
        case AgentPhase::thinking:
            if (listening)
                return one ? QStringLiteral("is listening…") : QStringLiteral("are listening…");
            return one ? QStringLiteral("is thinking…") : QStringLiteral("are thinking…");
        case AgentPhase::working:
            break;
        }
        return one ? QStringLiteral("is working…") : QStringLiteral("are working…");
    };
    if (count == 1)
        return activity.agents.first().name + QLatin1Char(' ') + verb(true);
    if (count == 2 && activity.phase == AgentPhase::thinking && !listening)
        return activity.agents[0].name + QStringLiteral(" and ") + activity.agents[1].name + QLatin1Char(' ')
               + verb(false);
    return QString::number(count) + QStringLiteral(" agents ") + verb(false);
}

ThreadStatus::ThreadStatus(ThreadRowStatus status, QString roomId, bool ringWorking, double viewportWidth,
                           int maxLines, QWidget* parent)
    : QWidget(parent), _status(std::move(status))
{
    namespace d = thread_row_parts_detail;
    setObjectName(QStringLiteral("thread-row-status"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    const double bodySize = viewportWidth < 768 ? 16 : 14;
    QString text;
    QColor textColor = currentTokens().ink(InkStep::ink60);
    if (const auto* reply = std::get_if<ThreadRowReplyStatus>(&_status)) {
        text = reply->reply.text;
        if (!reply->reply.sender.isEmpty()) {
            auto* avatar = new PersonAvatar({reply->reply.sender, reply->reply.senderId, {}, PersonAvatarSize::xs,
                                             std::nullopt, roomId});
            avatar->setAccessibleName(QString());
            line->addWidget(avatar, 0, Qt::AlignTop);
            line->addSpacing(6);
            text = reply->reply.sender + QLatin1Char(' ') + reply->reply.text;
        }
    } else if (const auto* agent = std::get_if<ThreadRowAgentStatus>(&_status)) {
        text = threadAgentActivityText(agent->activity);
        textColor = currentTokens().colors.accentPurple;
        _phaseGlyph = !ringWorking;
        if (_phaseGlyph) {
            const char32_t code = agent->activity.phase == AgentPhase::needsYou ? d::kThreadPartsPhaseNeedsYou
                                                                                 : d::kThreadPartsPhaseWorking;
            auto* glyph = new GlyphLabel(code, 14, [] { return currentTokens().colors.accentPurple; });
            glyph->setObjectName(QStringLiteral("thread-status-phase"));
            glyph->setBoxSize({16, 16});
            line->addWidget(glyph, 0, Qt::AlignTop);
            line->addSpacing(4);
        }
    } else if (const auto* typing = std::get_if<ThreadRowTypingStatus>(&_status)) {
        line->addWidget(new d::ThreadPartsTypingDots, 0, Qt::AlignVCenter);
        line->addSpacing(4);
        text = typing->text;
    }
    auto* label = new OverflowTooltipText(text, d::threadPartsFont(bodySize, QFont::Normal), maxLines, text);
    label->setObjectName(QStringLiteral("thread-status-text"));
    label->setColor(textColor);
    line->addWidget(label, 1);
    // The reply's sender reads in a stronger ink than its text; the label
    // draws one colour, so the name is kept as the accessible prefix.
    setAccessibleName(text);
}

QString ThreadStatus::text() const
{
    return accessibleName();
}

ThreadChipLabel::ThreadChipLabel(ThreadRowChip chip, double fontSize, QWidget* parent)
    : QWidget(parent), _chip(std::move(chip)), _fontSize(fontSize)
{
    setObjectName(QStringLiteral("thread-row-chip"));
    setAccessibleName(_chip.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

QFont ThreadChipLabel::chipFont() const
{
    return thread_row_parts_detail::threadPartsFont(_fontSize, QFont::DemiBold);
}

QColor ThreadChipLabel::fill() const
{
    const QString& tone = _chip.tone;
    if (tone == QLatin1String("running") || tone == QLatin1String("needs-you"))
        return QColor::fromRgba(0x2964D2FF);
    if (tone == QLatin1String("success"))
        return QColor::fromRgba(0x2934C759);
    if (tone == QLatin1String("failure"))
        return QColor::fromRgba(0x24FF3B30);
    if (tone == QLatin1String("warning"))
        return withOpacity(currentTokens().colors.warning, 0.12);
    return QColor::fromRgba(0x248E8E93);
}

QColor ThreadChipLabel::textColor() const
{
    // The tone's hue, darkened on a light ground until it reads on the chip's tint.
    const QColor ground = AppTokens::compositeOver(currentTokens().colors.systemBackground, fill(), fill().alphaF());
    return AppTokens::readableOn(toneColor(), ground);
}

QColor ThreadChipLabel::toneColor() const
{
    const QString& tone = _chip.tone;
    if (tone == QLatin1String("running") || tone == QLatin1String("needs-you"))
        return QColor::fromRgba(0xFF64D2FF);
    if (tone == QLatin1String("success"))
        return QColor::fromRgba(0xFF34C759);
    if (tone == QLatin1String("failure"))
        return QColor::fromRgba(0xFFFF3B30);
    if (tone == QLatin1String("warning"))
        return currentTokens().colors.warning;
    return QColor::fromRgba(0xFF8E8E93);
}

QSize ThreadChipLabel::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    return {metrics.horizontalAdvance(_chip.label) + 16, metrics.height() + 4};
}

void ThreadChipLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(textColor());
    p.setFont(chipFont());
    p.drawText(box, Qt::AlignCenter, _chip.label);
}

ThreadUnreadPip::ThreadUnreadPip(qint64 count, bool mention, bool compact, bool withCount, QWidget* parent)
    : QWidget(parent), _text(threadUnreadPipText(count, mention, withCount)), _mention(mention), _compact(compact)
{
    setObjectName(mention ? QStringLiteral("thread-mention-pip") : QStringLiteral("thread-unread-pip"));
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

QFont ThreadUnreadPip::pipFont() const
{
    return thread_row_parts_detail::threadPartsFont(_compact ? 10 : 11, QFont::DemiBold);
}

QSize ThreadUnreadPip::sizeHint() const
{
    const int height = _compact ? 16 : 20;
    const int padding = _compact ? 4 : 6;
    const int width = QFontMetrics(pipFont()).horizontalAdvance(_text) + 2 * padding;
    return {std::max(height, width), height};
}

void ThreadUnreadPip::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const QColor fill = _mention ? tokens.colors.success : tokens.color(ColorRole::Accent);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(AppleColors::onAccent(fill));
    p.setFont(pipFont());
    p.drawText(box, Qt::AlignCenter, _text);
}

ThreadToggle::ThreadToggle(bool expanded, std::function<void()> onTap, qint64 count, bool mention, QWidget* parent)
    : QWidget(parent), _expanded(expanded)
{
    setObjectName(QStringLiteral("thread-toggle"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    if (count > 0) {
        line->addSpacing(4);
        _pip = new ThreadUnreadPip(count, mention, true, false);
        line->addWidget(_pip, 0, Qt::AlignVCenter);
    }
    _button = new Pressable;
    _button->setObjectName(QStringLiteral("thread-toggle-button"));
    _button->setFixedSize(22, 22);
    const QString tip = expanded ? QStringLiteral("Hide threads") : QStringLiteral("Show threads");
    _button->setToolTip(tip);
    _button->setAccessibleName(tip);
    const char32_t glyph = expanded ? glyphs::kChevronDown : thread_row_parts_detail::kThreadPartsChevronRight;
    _button->setPaint([glyph](QPainter& p, const QRectF& box, const AppInteractionState&) {
        paintAppGlyph(p, box, glyph, 16, currentTokens().colors.secondaryLabel);
    });
    connect(_button, &AppInteraction::tapped, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    line->addWidget(_button, 0, Qt::AlignVCenter);
}

ThreadRowLink::ThreadRowLink(QString label, std::function<void()> onTap, double fontSize, QWidget* parent)
    : Pressable(parent), _label(std::move(label)), _fontSize(fontSize)
{
    setObjectName(QStringLiteral("thread-row-link"));
    setAccessibleName(_label);
    setTouchTarget(false);
    setPaint([this](QPainter& p, const QRectF& box, const AppInteractionState& state) {
        const AppTokens& tokens = currentTokens();
        if (state.hot()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokens.ink(InkStep::ink05));
            p.drawRoundedRect(box, tokens.radii.small, tokens.radii.small);
        }
        p.setPen(tokens.color(ColorRole::Accent));
        p.setFont(linkFont());
        p.drawText(box, Qt::AlignCenter, _label);
    });
    connect(this, &AppInteraction::tapped, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QFont ThreadRowLink::linkFont() const
{
    return thread_row_parts_detail::threadPartsFont(_fontSize, QFont::DemiBold);
}

QSize ThreadRowLink::contentSize() const
{
    const QFontMetrics metrics(linkFont());
    return {metrics.horizontalAdvance(_label) + 12, metrics.height() + 4};
}

ThreadRowElbow::ThreadRowElbow(QColor color, double radius, QWidget* parent)
    : QWidget(parent), _color(std::move(color)), _radius(radius)
{
    setObjectName(QStringLiteral("thread_row_elbow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThreadRowElbow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(threadRowElbowPath(width(), height(), _radius));
}

} // namespace tolvik
