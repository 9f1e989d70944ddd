#include "screens/dashboard/needs_you_feed_card.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/dashboard/attention_replies.h"
#include "screens/dashboard/attention_card.h"
#include "utils/format/chat_time_format.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Cut after some lines; the card takes every press.
ThemedLabel* feedCardText(const QString& text, const TextStyle& style, std::function<QColor()> color, int maxLines,
                          bool wrap = true)
{
    ThemedLabel* label = attentionText(text, style, std::move(color), wrap);
    if (maxLines > 0)
        label->setMaximumHeight(qCeil(style.lineHeightPx() * maxLines));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A line over the footer.
class FeedCardRule : public QWidget
{
public:
    FeedCardRule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.separator); }
};

} // namespace

QString NeedsYouFeedCard::metaLine(const AttentionItem& item, Instant now)
{
    QStringList parts;
    const std::optional<AttentionPlanningRef>& planning = item.project ? item.project : item.goal;
    if (planning && !planning->title.isEmpty())
        parts.append(planning->title);
    if (item.createdAt)
        parts.append(formatRelativeTime(*item.createdAt, now));
    return parts.join(QStringLiteral(" \u00B7 "));
}

NeedsYouFeedCard::NeedsYouFeedCard(const AttentionItem& item, const QString& position, Instant now, QWidget* parent)
    : QWidget(parent), _item(item), _position(position)
{
    setObjectName(QStringLiteral("needs-you-feed-card:") + item.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const QString title = item.title.isEmpty() ? QStringLiteral("Untitled") : item.title;
    setAccessibleName(QStringLiteral("Open ") + title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* kind = new AttentionKindLabel(item.kind);
    kind->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(kind);
    auto* meta = feedCardText(metaLine(item, now), AppleTypography::captionStyle(), attentionInk(50), 1, false);
    meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(meta, 1);
    column->addLayout(head);
    auto* heading = feedCardText(title, AppleTypography::headingStyle().withWeight(600), attentionInk(90), 3);
    heading->setObjectName(QStringLiteral("needs-you-feed-title"));
    column->addWidget(heading);

    // The summary gets half of what is left, a blank the other half; what does not fit is cut off.
    auto* summaryClip = new QWidget;
    summaryClip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* clipColumn = new QVBoxLayout(summaryClip);
    clipColumn->setContentsMargins(0, 0, 0, 0);
    auto* summary = new AttentionSummaryBlock(item, true);
    summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    clipColumn->addWidget(summary);
    clipColumn->addStretch(1);
    column->addWidget(summaryClip, 1);

    const QList<ConversationLine> lines = conversationLines(item);
    if (!lines.isEmpty()) {
        const ConversationLine& last = lines.last();
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        PersonAvatarConfig avatar;
        avatar.name = last.name;
        avatar.id = last.actorId.value_or(QString());
        avatar.avatarUrl = last.avatarUrl.value_or(QString());
        avatar.size = PersonAvatarSize::sm;
        auto* face = new PersonAvatar(avatar);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(face, 0, Qt::AlignTop);
        auto* text = feedCardText(last.name + QLatin1Char(' ') + last.text, AppleTypography::captionStyle(),
                                  attentionInk(last.imageOnly ? 40 : 60), 2);
        text->setObjectName(QStringLiteral("needs-you-feed-last-line"));
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    column->addStretch(1);
    column->addWidget(new FeedCardRule);
    auto* foot = new QHBoxLayout;
    auto* where = feedCardText(position, AppleTypography::captionStyle(), attentionInk(50), 1, false);
    where->setObjectName(QStringLiteral("needs-you-feed-position"));
    foot->addWidget(where);
    foot->addStretch(1);
    foot->addWidget(feedCardText(QStringLiteral("Tap to open"), AppleTypography::captionStyle(), attentionInk(50), 1, false));
    column->addLayout(foot);
}

void NeedsYouFeedCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF box = QRectF(rect()).adjusted(12.5, 12.5, -12.5, -12.5);
    painter.setPen(QPen(tokens.colors.separator, 1));
    painter.setBrush(tokens.colors.systemBackground);
    painter.drawRoundedRect(box, tokens.radii.large, tokens.radii.large);
}

void NeedsYouFeedCard::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here and a tap opens the card.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void NeedsYouFeedCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT opened();
}

void NeedsYouFeedCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT opened();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik
