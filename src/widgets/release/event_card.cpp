#include "widgets/release/event_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/chat_time_format.h"
#include "widgets/display/web_link.h"
#include "widgets/release/release_card_details.h"
#include "widgets/release/release_review_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kEventCardChevronUp = 0xE070;
constexpr int kEventCardDot = 8;

QColor eventCardToneColor(EventCardTone tone)
{
    const AppTokens& tokens = currentTokens();
    switch (tone) {
    case EventCardTone::success:
        return tokens.colors.success;
    case EventCardTone::failure:
        return tokens.colors.destructive;
    case EventCardTone::neutral:
        break;
    }
    return tokens.colors.secondaryLabel;
}

ThemedLabel* eventCardText(const QString& text, const QString& key, int weight, int size, bool muted)
{
    auto* label = new ThemedLabel(
        text, [weight, size] { return AppleTypography::role(weight, size).toFont(); },
        [muted] { return muted ? currentTokens().colors.secondaryLabel : currentTokens().colors.label; });
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* eventCardSpaced(QWidget* child, int top)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(0);
    column->addWidget(child);
    return box;
}

} // namespace

QString EventCard::timeLineOf(const EventCardData& data, Instant fallbackTime, Instant now)
{
    const std::optional<QDateTime> at = data.atTime();
    const Instant when = at ? Instant::fromMillis(at->toMSecsSinceEpoch()) : fallbackTime;
    const QString time = formatRelativeTime(when, now);
    return data.source.isEmpty() ? time : QStringLiteral("from ") + data.source + QStringLiteral(" · ") + time;
}

EventCard::EventCard(EventCardData data, Instant fallbackTime, bool open, std::function<void()> onToggle, Instant now,
                     QWidget* parent)
    : ChatCardFrame({}, 0, parent), _data(std::move(data)), _open(open)
{
    setObjectName(QStringLiteral("event-card"));

    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(8);
    auto* dot = new ColorDot(kEventCardDot, [tone = _data.tone] { return eventCardToneColor(tone); });
    dot->setObjectName(QStringLiteral("event-card-dot"));
    repaintOnThemeChange(dot);
    headRow->addWidget(dot, 0, Qt::AlignVCenter);
    auto* title = eventCardText(_data.title, QStringLiteral("event-card-title"), 500, 14, false);
    title->setWordWrap(true);
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
    headRow->addWidget(title, 1);
    headRow->addWidget(new AlphaTag(false), 0, Qt::AlignVCenter);
    addChild(head);

    auto* time = eventCardText(timeLineOf(_data, fallbackTime, now), QStringLiteral("event-card-time"), 400, 12, true);
    addChild(eventCardSpaced(time, 4));
    addChild(eventCardSpaced(eventCardText(QStringLiteral("External data"), QStringLiteral("event-card-external"), 400,
                                           10, true),
                             8));

    if (!_data.fields.isEmpty()) {
        auto* fields = new QWidget;
        fields->setObjectName(QStringLiteral("event-card-fields"));
        auto* column = new QVBoxLayout(fields);
        column->setContentsMargins(0, 4, 0, 0);
        column->setSpacing(0);
        for (const EventCardField& field : _data.fields)
            column->addWidget(new ReleaseFieldRow(field.label, field.value, [](const QString& link) { openWebLink(link); }));
        addChild(fields);
    }
    if (_data.truncated) {
        addChild(eventCardSpaced(eventCardText(QStringLiteral("The payload was too large to show as fields."),
                                               QStringLiteral("event-card-truncated"), 400, 12, true),
                                 8));
    }
    if (!_data.refs.isEmpty()) {
        auto* refs = new WrapRow(4);
        refs->setObjectName(QStringLiteral("event-card-refs"));
        for (const QString& ref : _data.refs)
            refs->add(new ReleaseRefChip(ref));
        addChild(eventCardSpaced(refs, 8));
    }

    auto* toggle = new Pressable;
    toggle->setObjectName(QStringLiteral("event-card-toggle"));
    toggle->setCursor(Qt::PointingHandCursor);
    auto* toggleBody = new QWidget;
    auto* toggleRow = new QHBoxLayout(toggleBody);
    toggleRow->setContentsMargins(0, 4, 4, 4);
    toggleRow->setSpacing(4);
    toggleRow->addWidget(
        new GlyphLabel(_open ? kEventCardChevronUp : glyphs::kChevronDown, 14, [] { return currentTokens().colors.secondaryLabel; }));
    const QString toggleText = _open ? QStringLiteral("Hide raw event") : QStringLiteral("Show raw event");
    toggleRow->addWidget(eventCardText(toggleText, QStringLiteral("event-card-toggle-text"), 500, 12, true));
    toggleRow->addStretch(1);
    toggle->setContent(toggleBody);
    toggle->setPaint([](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
        if (!state.hovered)
            return;
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.colors.secondaryLabel, 0.08));
        painter.drawRoundedRect(box, tokens.radii.small, tokens.radii.small);
    });
    toggle->setAccessibleName(toggleText);
    toggle->setAccessibleDescription(_open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    if (onToggle)
        connect(toggle, &AppInteraction::tapped, this, [onToggle] { onToggle(); });
    _toggle = toggle;
    addChild(eventCardSpaced(toggle, 4));
}

} // namespace tolvik
