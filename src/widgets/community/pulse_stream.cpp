#include "widgets/community/pulse_stream.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/colors/status_hue.h"
#include "utils/format/chat_time_format.h"
#include "widgets/common/keyed_list.h"
#include "widgets/community/community_badges.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/community/community_post_card.h"
#include "widgets/community/pulse_update_parts.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tolvik {

namespace {

ThemedLabel* pulseLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                        QWidget* parent = nullptr)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A tappable row: the selected fill when selected, a separator line at its bottom.
class PulseRowFrame : public QWidget
{
public:
    explicit PulseRowFrame(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        repaintOnThemeChange(this);
    }
    void setSelected(bool selected)
    {
        _selected = selected;
        update();
    }
    bool selected() const { return _selected; }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        if (_selected)
            painter.fillRect(rect(), tokens.colors.selectedFill);
        else if (underMouse())
            painter.fillRect(rect(), tokens.ink(3));
        painter.fillRect(QRect(0, height() - 1, width(), 1), tokens.colors.separator);
    }
    // The press is taken here so that its release comes back here, whatever child it fell on.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool _selected = false;
};

// A painted card around content.
class PulseCardFrame : public QWidget
{
public:
    explicit PulseCardFrame(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        repaintOnThemeChange(this);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.setPen(QPen(tokens.colors.separator, 1));
        painter.setBrush(tokens.colors.popover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
    }
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton && onTap); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

QWidget* pulsePostRow(const CommunityPost& post, bool showScope, const std::optional<QString>& scopeName, Instant now,
                      QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    const QString name = post.authorDisplayName.value_or(QStringLiteral("Anonymous"));
    row->addWidget(new PersonAvatar({name, post.userId, post.authorAvatarUrl.value_or(QString()), PersonAvatarSize::md,
                                     std::nullopt, {}},
                                    content),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = pulseLabel(post.title.isEmpty() ? QStringLiteral("Untitled") : post.title,
                             [] { return AppleTypography::bodySmStyle().withWeight(600).toFont(); },
                             [] { return currentTokens().colors.label; });
    title->setObjectName(QStringLiteral("pulse-row-title"));
    title->setWordWrap(true);
    title->setMaximumHeight(QFontMetrics(AppleTypography::bodySmStyle().toFont()).lineSpacing() * 2 + 2);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(title);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(pulseLabel(name + QStringLiteral(" \u00B7 ") + formatRelativeTime(post.createdAt, now),
                               [] { return AppleTypography::captionStyle().toFont(); },
                               [] { return currentTokens().ink(50); }));
    if (showScope)
        meta->addWidget(new CommunityScopeBadge(post, scopeName, content));
    meta->addStretch(1);
    if (post.commentCount > 0)
        meta->addWidget(new PulseReplies(post.commentCount, content));
    column->addLayout(meta);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(new CommunityPostTypeBadge(post.postType, content));
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);
    row->addLayout(column, 1);
    return content;
}

QWidget* pulseUpdateRow(const PulseEntry& entry, Instant now, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new PulseSourceMark(32, content), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = pulseLabel(entry.update->title, [] { return AppleTypography::bodySmStyle().withWeight(600).toFont(); },
                             [] { return currentTokens().colors.label; });
    title->setObjectName(QStringLiteral("pulse-row-title"));
    title->setWordWrap(true);
    title->setMaximumHeight(QFontMetrics(AppleTypography::bodySmStyle().toFont()).lineSpacing() * 2 + 2);
    column->addWidget(title);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(pulseLabel(pulseUpdateByline(entry, now),
                               [] { return AppleTypography::captionStyle().toFont(); },
                               [] { return currentTokens().ink(50); }));
    meta->addStretch(1);
    if (entry.update->replies > 0)
        meta->addWidget(new PulseReplies(entry.update->replies, content));
    column->addLayout(meta);
    row->addLayout(column, 1);
    return content;
}

QWidget* pulseUpdateCard(const PulseEntry& entry, Instant now, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(new PulseSourceMark(28, content));
    first->addWidget(pulseLabel(pulseUpdateByline(entry, now),
                                [] { return AppleTypography::captionStyle().toFont(); },
                                [] { return currentTokens().ink(50); }));
    first->addStretch(1);
    if (entry.update->replies > 0)
        first->addWidget(new PulseReplies(entry.update->replies, content));
    column->addLayout(first);
    auto* title = pulseLabel(entry.update->title, [] { return AppleTypography::listTitleStyle().withWeight(600).toFont(); },
                             [] { return currentTokens().colors.label; });
    title->setWordWrap(true);
    column->addWidget(title);
    if (entry.update->summary && !entry.update->summary->isEmpty()) {
        auto* summary = pulseLabel(*entry.update->summary, [] { return AppleTypography::bodySmStyle().toFont(); },
                                   [] { return currentTokens().ink(70); });
        summary->setWordWrap(true);
        summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        summary->setMaximumHeight(QFontMetrics(AppleTypography::bodySmStyle().toFont()).lineSpacing() * 3);
        column->addWidget(summary);
    }
    return content;
}

// A row of the stream: the frame its content is swapped in.
class PulseStreamRow : public QWidget
{
public:
    explicit PulseStreamRow(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }
    void setContent(QWidget* content)
    {
        if (_content) {
            layout()->removeWidget(_content);
            _content->hide();
            _content->setParent(nullptr);
            _content->deleteLater();
        }
        _content = content;
        if (content) {
            content->setParent(this);
            layout()->addWidget(content);
            content->show();
        }
    }
    QWidget* content() const { return _content; }

private:
    QPointer<QWidget> _content;
};

} // namespace

PulseKindChips::PulseKindChips(std::optional<PulseKind> kind, QWidget* parent) : QWidget(parent), _kind(kind)
{
    setObjectName(QStringLiteral("pulse-kind-chips"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _pills = new FilterPillRow(this);
    _pills->setAnimationsEnabled(false);
    _pills->setPills({FilterPill{QVariant(-1), QStringLiteral("All"), std::nullopt, nullptr, std::nullopt, {}, {}},
                      FilterPill{QVariant(int(PulseKind::company)), QStringLiteral("Company"), std::nullopt, nullptr,
                                 std::nullopt, {}, {}},
                      FilterPill{QVariant(int(PulseKind::market)), QStringLiteral("Market"), std::nullopt, nullptr,
                                 std::nullopt, {}, {}}});
    row->addWidget(_pills);
    setKind(kind);
    connect(_pills, &FilterPillRow::valueChosen, this, [this](const QVariant& value) {
        const int v = value.toInt();
        Q_EMIT kindChosen(v < 0 ? std::nullopt : std::optional<PulseKind>(PulseKind(v)));
    });
}

void PulseKindChips::setKind(std::optional<PulseKind> kind)
{
    _kind = kind;
    _pills->setValue(QVariant(kind ? int(*kind) : -1));
}

QString pulseDraftLabel(const QString& title, const QString& body)
{
    const QString t = title.trimmed();
    if (!t.isEmpty())
        return t;
    const QString b = body.trimmed();
    const qsizetype feed = b.indexOf(QLatin1Char('\n'));
    return feed < 0 ? b : b.left(feed);
}

PulseNewPostRow::PulseNewPostRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pulse-new-post"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    repaintOnThemeChange(this);
}

void PulseNewPostRow::setDraft(const QString& title, const QString& body)
{
    _label = pulseDraftLabel(title, body);
    update();
}

void PulseNewPostRow::setActive(bool active)
{
    _active = active;
    update();
}

void PulseNewPostRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF box = QRectF(rect()).adjusted(8.5, 4.5, -8.5, -4.5);
    painter.setPen(QPen(tokens.colors.separator, 1));
    painter.setBrush(_active ? tokens.colors.selectedFill : tokens.colors.popover);
    painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    paintAppGlyph(painter, QRectF(box.left() + 10, box.center().y() - 7, 14, 14), communityglyphs::kNewPost, 14,
                  tokens.ink(50));
    const QFont font = AppleTypography::bodySmStyle().toFont();
    painter.setFont(font);
    QRectF text = box.adjusted(32, 0, -10, 0);
    if (_label.isEmpty()) {
        painter.setPen(tokens.ink(50));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("New post"));
        return;
    }
    const QFont tagFont = AppleTypography::role(600, 11).toFont();
    const int tagWidth = QFontMetrics(tagFont).horizontalAdvance(QStringLiteral("Draft")) + 12;
    painter.setPen(tokens.colors.label);
    const QString shown = QFontMetrics(font).elidedText(_label, Qt::ElideRight, int(text.width() - tagWidth - 8));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    const QColor orange = statusHueColor(StatusHue::orange, tokens.brightness);
    const double x = text.left() + QFontMetrics(font).horizontalAdvance(shown) + 8;
    QRectF tag(x, box.center().y() - 9, tagWidth, 18);
    QColor fill = orange;
    fill.setAlphaF(0.13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tag, 9, 9);
    painter.setPen(orange);
    painter.setFont(tagFont);
    painter.drawText(tag, Qt::AlignCenter, QStringLiteral("Draft"));
}

void PulseNewPostRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

std::optional<QString> pulseWebPage(const std::optional<QString>& url)
{
    if (!url)
        return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (parsed.host().isEmpty())
        return std::nullopt;
    return *url;
}

QString pulseDiscussLabel(const PulseUpdate& update)
{
    QString label = update.replies < 1 ? QStringLiteral("Discuss")
                                       : QString::number(update.replies) +
                                             (update.replies == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies"));
    if (update.roomName && !update.roomName->isEmpty())
        label += QStringLiteral(" in ") + *update.roomName;
    return label;
}

QString pulseDiscussRoom(const PulseUpdate& update)
{
    return update.threadId && !update.threadId->isEmpty() ? *update.threadId : update.roomId;
}

std::optional<std::optional<QString>> pulseScopeBadgeFor(const CommunityPost& post,
                                                         const std::optional<QString>& workspaceTeamId,
                                                         const QHash<QString, QString>& names)
{
    if (post.teamId == workspaceTeamId)
        return std::nullopt;
    if (post.teamId && names.contains(*post.teamId))
        return std::optional<QString>(names.value(*post.teamId));
    return std::optional<QString>();
}

QString pulseEntryTitle(const PulseEntry& entry)
{
    if (entry.update)
        return entry.update->title;
    if (entry.post)
        return entry.post->title.isEmpty() ? QStringLiteral("Untitled") : entry.post->title;
    return QString();
}

PulseUpNext::PulseUpNext(std::optional<QString> nextTitle, bool narrow, QWidget* parent)
    : QWidget(parent), _next(std::move(nextTitle))
{
    setObjectName(_next ? QStringLiteral("pulse-up-next") : QStringLiteral("pulse-up-next-end"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(6);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(false);
    column->addWidget(rule);
    if (!_next) {
        auto* end = pulseLabel(QStringLiteral("That is everything in Pulse for now."),
                               [] { return AppleTypography::bodySmStyle().toFont(); }, [] { return currentTokens().ink(50); });
        end->setAlignment(Qt::AlignCenter);
        column->addWidget(end);
        return;
    }
    setCursor(Qt::PointingHandCursor);
    auto* head = pulseLabel(narrow ? QStringLiteral("Up next \u00B7 keep swiping") : QStringLiteral("Up next"),
                            [] { return AppleTypography::captionStyle().withWeight(600).toFont(); },
                            [] { return currentTokens().ink(50); });
    head->setAlignment(Qt::AlignCenter);
    column->addWidget(head);
    auto* title = pulseLabel(*_next, [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
                             [] { return currentTokens().colors.label; });
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setMaximumHeight(QFontMetrics(AppleTypography::bodyStyle().toFont()).lineSpacing() * 2 + 2);
    column->addWidget(title);
}

void PulseUpNext::mouseReleaseEvent(QMouseEvent* event)
{
    if (_next && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

PulseUpdateReader::PulseUpdateReader(PulseEntry entry, Instant now, QWidget* nav, QWidget* upNext, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry))
{
    setObjectName(QStringLiteral("pulse-update-reader"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QWidget(this);
    auto* centre = new QHBoxLayout(scroll);
    centre->setContentsMargins(24, 20, 24, 20);
    centre->addStretch(1);
    auto* column_holder = new QWidget(scroll);
    column_holder->setMaximumWidth(680);
    auto* column = new QVBoxLayout(column_holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const PulseUpdate update = _entry.update.value_or(PulseUpdate{});
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new PulseSourceMark(32, column_holder));
    auto* byline = pulseLabel(pulseUpdateByline(_entry, now),
                              [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(50); });
    byline->setObjectName(QStringLiteral("pulse-update-byline"));
    first->addWidget(byline, 1);
    if (nav)
        first->addWidget(nav);
    column->addLayout(first);
    auto* title = pulseLabel(update.title, [] { return AppleTypography::headingStyle().withWeight(600).toFont(); },
                             [] { return currentTokens().colors.label; });
    title->setObjectName(QStringLiteral("pulse-update-title"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);
    if (update.summary && !update.summary->isEmpty()) {
        auto* summary = pulseLabel(*update.summary, [] { return AppleTypography::bodyStyle().toFont(); },
                                   [] { return currentTokens().colors.label; });
        summary->setWordWrap(true);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(summary);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    if (const std::optional<QString> page = pulseWebPage(update.url)) {
        _original = new AppButton(QStringLiteral("Read the original"), column_holder);
        _original->setObjectName(QStringLiteral("pulse-read-original"));
        _original->setVariant(AppButtonVariant::outline);
        _original->setIcon(communityglyphs::kOpen);
        connect(_original, &AppButton::tapped, this, [this, url = *page] { Q_EMIT originalRequested(url); });
        actions->addWidget(_original);
    }
    _discuss = new AppButton(pulseDiscussLabel(update), column_holder);
    _discuss->setObjectName(QStringLiteral("pulse-discuss"));
    _discuss->setVariant(AppButtonVariant::ghost);
    connect(_discuss, &AppButton::tapped, this, [this, room = pulseDiscussRoom(update)] { Q_EMIT discussRequested(room); });
    actions->addWidget(_discuss);
    actions->addStretch(1);
    column->addLayout(actions);
    if (upNext)
        column->addWidget(upNext);
    column->addStretch(1);
    centre->addWidget(column_holder, 100);
    centre->addStretch(1);
    outer->addWidget(scroll, 1);
}

PulseGone::PulseGone(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pulse-gone"));
    auto* column = new QVBoxLayout(this);
    auto* empty = new AppEmptyState(QStringLiteral("This isn't here"));
    empty->setMessage(QStringLiteral("It was removed, or it is for a group or room you are not in."));
    auto* back = new AppButton(QStringLiteral("Back to Pulse"));
    back->setObjectName(QStringLiteral("pulse-gone-back"));
    back->setVariant(AppButtonVariant::outline);
    connect(back, &AppButton::tapped, this, &PulseGone::backRequested);
    empty->setAction(back);
    column->addWidget(empty);
}

class PulseStreamList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(PulseStreamList& owner) : _owner(owner) {}
    QString rowKind(const QString&) const override { return QStringLiteral("row"); }
    QWidget* createRow(const QString&, QWidget* parent) override { return new PulseStreamRow(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        auto* holder = static_cast<PulseStreamRow*>(row);
        holder->setObjectName(QStringLiteral("pulse-row:") + key);
        holder->setContent(make(key));
    }
    void unbindRow(QWidget* row, const QString&) override { static_cast<PulseStreamRow*>(row)->setContent(nullptr); }
    int estimateHeight(const QString& key, int) const override
    {
        if (key == QLatin1String(kTailKey))
            return 96;
        return _owner._narrow ? 180 : 84;
    }

private:
    QWidget* make(const QString& key)
    {
        PulseStreamList* owner = &_owner;
        if (key == QLatin1String(kTailKey))
            return tail();
        const PulseEntry* entry = _owner.entryFor(key);
        if (!entry)
            return new QWidget;
        const PulseEntry copy = *entry;
        const auto open = [owner, copy] { Q_EMIT owner->entryOpened(copy); };
        const PulseStreamValues& v = _owner._values;
        const std::optional<std::optional<QString>> scope =
            copy.post ? pulseScopeBadgeFor(*copy.post, v.workspaceTeamId, v.teamNames) : std::nullopt;
        const bool showScope = scope.has_value();
        const std::optional<QString> scopeName = scope ? *scope : std::nullopt;
        if (_owner._narrow) {
            auto* holder = new QWidget;
            auto* pad = new QVBoxLayout(holder);
            pad->setContentsMargins(12, 6, 12, 6);
            if (copy.update) {
                auto* card = new PulseCardFrame(holder);
                card->setCursor(Qt::PointingHandCursor);
                card->onTap = open;
                auto* inner = new QVBoxLayout(card);
                inner->setContentsMargins(0, 0, 0, 0);
                inner->addWidget(pulseUpdateCard(copy, v.now, card));
                pad->addWidget(card);
            } else if (copy.post) {
                auto* card = new CommunityPostCard({*copy.post, scopeName, showScope, v.showGamification, v.now},
                                                   _owner.boostFor ? _owner.boostFor(copy.post->id) : CommunityBoostAction{},
                                                   holder);
                QObject::connect(card, &CommunityPostCard::tapped, owner, open);
                const QString id = copy.post->id;
                QObject::connect(card, &CommunityPostCard::likeRequested, owner,
                                 [owner, id] { Q_EMIT owner->likeRequested(id); });
                pad->addWidget(card);
            }
            return holder;
        }
        auto* frame = new PulseRowFrame(nullptr);
        frame->setObjectName(QStringLiteral("pulse-row-frame"));
        frame->onTap = open;
        frame->setSelected(copy.id == v.selectedId);
        auto* inner = new QVBoxLayout(frame);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(copy.update ? pulseUpdateRow(copy, v.now, frame)
                                     : pulsePostRow(*copy.post, showScope, scopeName, v.now, frame));
        return frame;
    }
    QWidget* tail()
    {
        const PulseStreamValues& v = _owner._values;
        if (v.hasNext) {
            auto* holder = new QWidget;
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 16, 0, 16);
            column->addWidget(new AppSpinner(AppSpinnerSize::md, holder), 0, Qt::AlignHCenter);
            // Asks for the next page once this frame is done; the feed ignores asks while it loads.
            QPointer<PulseStreamList> owner(&_owner);
            QTimer::singleShot(0, &_owner, [owner] {
                if (owner)
                    Q_EMIT owner->moreWanted();
            });
            return holder;
        }
        auto* ask = new PulseSourcesAsk;
        Q_EMIT _owner.sourcesButtonsMade(ask->buttons());
        if (!_owner._narrow)
            return ask;
        auto* holder = new QWidget;
        auto* pad = new QVBoxLayout(holder);
        pad->setContentsMargins(12, 6, 12, 12);
        auto* card = new PulseCardFrame(holder);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(0, 0, 0, 0);
        ask->setParent(card);
        inner->addWidget(ask);
        pad->addWidget(card);
        return holder;
    }

    PulseStreamList& _owner;
};

PulseStreamList::PulseStreamList(bool narrow, QWidget* parent) : QWidget(parent), _narrow(narrow)
{
    setObjectName(narrow ? QStringLiteral("pulse-phone-stream") : QStringLiteral("pulse-wide-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("pulse-stream"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _list->viewport()->installEventFilter(this);
    column->addWidget(_list);
}

PulseStreamList::~PulseStreamList() = default;

const PulseEntry* PulseStreamList::entryFor(const QString& key) const
{
    const int position = _positions.value(key, -1);
    if (position < 0 || position >= _entryAt.size())
        return nullptr;
    return &_values.entries.at(_entryAt.at(position));
}

void PulseStreamList::setValues(PulseStreamValues values)
{
    // Read through a const view: the list is shared with the holder's state, and a mutable
    // index would copy every entry.
    const QList<PulseEntry>& entries = std::as_const(values.entries);
    QList<qsizetype> entryAt;
    entryAt.reserve(entries.size());
    QHash<QString, int> positions;
    positions.reserve(entries.size() + 1);
    QStringList keys;
    keys.reserve(entries.size() + 1);
    QStringList changed;
    const QList<PulseEntry>& before = _values.entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const PulseEntry& entry = entries[i];
        // One look-up: a repeated id keeps its first place.
        const qsizetype known = positions.size();
        int& place = positions[entry.id];
        if (positions.size() == known)
            continue;
        place = int(keys.size());
        entryAt.append(i);
        keys.append(entry.id);
        // An appended page leaves the entries before it where they were: compare in place first.
        const PulseEntry* old = i < before.size() && before[i].id == entry.id ? &before[i] : entryFor(entry.id);
        if (old && !(*old == entry))
            changed.append(entry.id);
    }
    const bool tail = values.hasNext || !values.isPublic;
    const bool tailChanged = values.hasNext != _values.hasNext || values.isPublic != _values.isPublic;
    if (tail) {
        positions.insert(QString::fromLatin1(kTailKey), int(keys.size()));
        keys.append(QString::fromLatin1(kTailKey));
    }
    const QString oldSelected = _values.selectedId;
    const bool contextChanged = values.workspaceTeamId != _values.workspaceTeamId || values.teamNames != _values.teamNames ||
                                values.showGamification != _values.showGamification;
    // A first fill lands at the top: the tail that stood alone must not stay the anchor.
    const bool firstFill = before.isEmpty() && !values.entries.isEmpty();
    _values = std::move(values);
    _positions = std::move(positions);
    _entryAt = std::move(entryAt);
    if (oldSelected != _values.selectedId)
        changed << oldSelected << _values.selectedId;
    _list->setKeys(keys, _positions);
    if (firstFill)
        _list->scrollToKey(keys.first(), KeyedList::ScrollAlignment::Top);
    if (contextChanged)
        changed = _list->liveKeys();
    if (tailChanged && tail)
        changed << QString::fromLatin1(kTailKey);
    changed.removeAll(QString());
    if (!changed.isEmpty())
        _list->keysChanged(changed);
}

void PulseStreamList::setSelectedId(const QString& id)
{
    if (id == _values.selectedId)
        return;
    QStringList changed{_values.selectedId, id};
    changed.removeAll(QString());
    _values.selectedId = id;
    _list->keysChanged(changed);
    if (!id.isEmpty())
        _list->scrollToKey(id);
}

PulseSourcesButtons* PulseStreamList::sourcesButtons() const
{
    QWidget* row = _list->rowForKey(QString::fromLatin1(kTailKey));
    return row ? row->findChild<PulseSourcesButtons*>() : nullptr;
}

bool PulseStreamList::eventFilter(QObject* watched, QEvent* event)
{
    // Pull to refresh: a wheel turned up at the top of a narrow list.
    if (_narrow && watched == _list->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() > 0 && _list->scrollOffset() <= 0)
            Q_EMIT refreshWanted();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
