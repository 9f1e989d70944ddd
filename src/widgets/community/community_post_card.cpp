#include "widgets/community/community_post_card.h"

#include "core/colors/status_hue.h"
#include "utils/paths/url_parts.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "utils/format/chat_time_format.h"
#include "widgets/community/community_badges.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/people/person_avatar.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char kCommunitySampleTag[] = "_sample";
constexpr int kCommunityMarkSize = 28;
constexpr int kCommunityMoneyLineHeight = 32;

ThemedLabel* communityCardLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                                QWidget* parent)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A painted circle with the author's initial.
class CommunityAuthorMark : public QWidget
{
public:
    CommunityAuthorMark(QString initial, QWidget* parent) : QWidget(parent), _initial(std::move(initial))
    {
        setFixedSize(kCommunityMarkSize, kCommunityMarkSize);
        repaintOnThemeChange(this);
    }
    const QString& initial() const { return _initial; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(8));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(tokens.ink(70));
        painter.setFont(AppleTypography::role(600, 12).toFont());
        painter.drawText(rect(), Qt::AlignCenter, _initial);
    }

private:
    QString _initial;
};

// The bot's circular face.
class CommunityBotFace : public QWidget
{
public:
    CommunityBotFace(int size, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(size, size);
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.colors.accentPurple);
        painter.drawEllipse(QRectF(rect()));
        const double glyph = width() * 0.55;
        paintAppGlyph(painter, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), communityglyphs::kBot,
                      glyph, Qt::white);
    }
};

// A stadium chip reading "#tag".
CommunityPill* communityTagChip(const QString& tag, QWidget* parent)
{
    auto* chip = new CommunityPill(
        QStringLiteral("#") + tag, [] { return CommunityPill::Colors{currentTokens().ink(60), currentTokens().ink(5)}; },
        0, true, parent);
    chip->setObjectName(QStringLiteral("community-tag"));
    return chip;
}

QColor communityCurrencyColor(const std::optional<QString>& currency)
{
    return CurrencyTheme::get(currency.value_or(QStringLiteral("credits")), currentTokens().brightness).color;
}

char32_t communityCurrencyIcon(const std::optional<QString>& currency)
{
    return CurrencyTheme::get(currency.value_or(QStringLiteral("credits")), currentTokens().brightness).icon;
}

} // namespace

int communityFundingPercent(const CommunityPost& post)
{
    // Whole numbers divide exactly: 999 of 1000 is 99, never 100 by rounding.
    if (post.postType != CommunityPostType::project || !post.fundingGoalAmount || *post.fundingGoalAmount <= 0)
        return 0;
    const qint64 current = post.fundingCurrentAmount.value_or(0);
    if (current <= 0)
        return 0;
    if (current >= *post.fundingGoalAmount)
        return 100;
    return int((current * 100) / *post.fundingGoalAmount);
}

QStringList communityCardTags(const QStringList& tags)
{
    QStringList out;
    for (const QString& tag : tags) {
        if (tag != QLatin1String(kCommunitySampleTag))
            out.append(tag);
    }
    return out;
}

QString communityAuthorName(const CommunityPost& post)
{
    return post.authorDisplayName.value_or(QStringLiteral("Anonymous"));
}

QString communityAuthorInitial(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

std::optional<CommunityMoneyLine> communityCardMoneyLine(const CommunityPost& post)
{
    const AppTokens& tokens = currentTokens();
    CommunityMoneyLine line;
    switch (post.postType) {
    case CommunityPostType::bounty:
        line.icon = communityCurrencyIcon(post.bountyCurrency);
        line.color = communityCurrencyColor(post.bountyCurrency);
        line.tint = tokens.colors.warning;
        line.text = post.bountyRewardDisplay().value_or(QString());
        line.status = post.bountyStatus;
        return line;
    case CommunityPostType::mission:
        line.icon = communityCurrencyIcon(post.missionPriceCurrency);
        line.color = communityCurrencyColor(post.missionPriceCurrency);
        line.tint = tokens.colors.success;
        line.text = post.missionPriceDisplay().value_or(QString());
        if (post.missionTimeSavedMinutes) {
            line.trailingIcon = communityglyphs::kClock;
            line.trailingText = QStringLiteral("Saves ") + QString::number(*post.missionTimeSavedMinutes) + QStringLiteral("min");
        }
        return line;
    case CommunityPostType::project:
        line.icon = communityCurrencyIcon(post.fundingGoalCurrency);
        line.color = communityCurrencyColor(post.fundingGoalCurrency);
        line.tint = tokens.colors.accentPurple;
        line.text = post.fundingProgressDisplay().value_or(QString());
        line.trailingText = QString::number(communityFundingPercent(post)) + QStringLiteral("%");
        line.progress = communityFundingPercent(post) / 100.0;
        return line;
    default:
        return std::nullopt;
    }
}

CommunityMoneyBar::CommunityMoneyBar(CommunityMoneyLine line, QWidget* parent) : QWidget(parent), _line(std::move(line))
{
    setObjectName(QStringLiteral("community-money-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_line.status) {
        _chip = new CommunityBountyStatusChip(*_line.status, this);
    }
    repaintOnThemeChange(this);
}

QSize CommunityMoneyBar::sizeHint() const
{
    return {240, kCommunityMoneyLineHeight + (_line.progress ? 12 : 0)};
}

QSize CommunityMoneyBar::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void CommunityMoneyBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QColor fill = _line.tint;
    fill.setAlphaF(_line.tintPercent / 100.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    const QRectF lineBox(10, 0, width() - 20, kCommunityMoneyLineHeight);
    double x = lineBox.left();
    if (_line.icon) {
        paintAppGlyph(painter, QRectF(x, (lineBox.height() - 14) / 2, 14, 14), _line.icon, 14, _line.color);
        x += 20;
    }
    double right = lineBox.right();
    if (_chip) {
        const QSize chip = _chip->sizeHint();
        _chip->setGeometry(int(right - chip.width()), int((lineBox.height() - chip.height()) / 2), chip.width(),
                           chip.height());
        right -= chip.width() + 8;
    }
    if (!_line.trailingText.isEmpty()) {
        const QFont font = AppleTypography::captionStyle().withWeight(600).toFont();
        painter.setFont(font);
        painter.setPen(tokens.ink(70));
        const int w = QFontMetrics(font).horizontalAdvance(_line.trailingText);
        painter.drawText(QRectF(right - w, 0, w + 1, lineBox.height()), Qt::AlignRight | Qt::AlignVCenter,
                         _line.trailingText);
        right -= w + 4;
        if (_line.trailingIcon) {
            paintAppGlyph(painter, QRectF(right - 12, (lineBox.height() - 12) / 2, 12, 12), _line.trailingIcon, 12,
                          tokens.ink(60));
            right -= 16;
        }
    }
    const QFont font = AppleTypography::bodySmStyle().withWeight(_line.boldText ? 700 : 600).toFont();
    painter.setFont(font);
    painter.setPen(tokens.colors.label);
    painter.drawText(QRectF(x, 0, std::max(0.0, right - x - 4), lineBox.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(_line.text, Qt::ElideRight, int(std::max(0.0, right - x - 4))));
    if (_line.progress) {
        const double value = std::clamp(*_line.progress, 0.0, 1.0);
        const QRectF track(10, kCommunityMoneyLineHeight - 2, width() - 20, 6);
        painter.setBrush(tokens.ink(8));
        painter.drawRoundedRect(track, tokens.radii.small, tokens.radii.small);
        if (value > 0) {
            painter.setBrush(_line.color);
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * value, track.height()),
                                    tokens.radii.small, tokens.radii.small);
        }
    }
}

CommunityPostAction::CommunityPostAction(const QString& label, QWidget* icon, qint64 count, std::optional<QColor> color,
                                         QWidget* parent)
    : QWidget(parent), _count(count)
{
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _press = new Pressable(this);
    _press->setAccessibleName(label);
    auto* content = new QWidget;
    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(6, 4, 6, 4);
    inner->setSpacing(4);
    icon->setParent(content);
    inner->addWidget(icon);
    if (count > 0) {
        auto* number = communityCardLabel(
            countText(), [] { return AppleTypography::captionStyle().withWeight(500).toFont(); },
            [color, press = QPointer<Pressable>(_press)] {
                if (color)
                    return *color;
                return currentTokens().ink(press && press->state().hot() ? 80 : 50);
            },
            content);
        number->setObjectName(QStringLiteral("community-action-count"));
        inner->addWidget(number);
    }
    _press->setContent(content);
    row->addWidget(_press);
    connect(_press, &Pressable::tapped, this, &CommunityPostAction::tapped);
}

QString CommunityPostAction::countText() const
{
    return _count > 0 ? QString::number(_count) : QString();
}

CommunityDualAvatar::CommunityDualAvatar(AuthoredBy authoredBy, const QString& avatarUrl, const QString& userId,
                                         const QString& name, QWidget* parent)
    : QWidget(parent), _authoredBy(authoredBy)
{
    setObjectName(QStringLiteral("community-dual-avatar"));
    const int main = PersonAvatar::diameterOf(PersonAvatarSize::md);
    const int corner = std::max(14, main / 2);
    setFixedSize(main + corner / 3, main + corner / 3);
    PersonAvatarConfig person{name, userId, avatarUrl, PersonAvatarSize::md, std::nullopt, {}};
    if (authoredBy == AuthoredBy::human) {
        _main = new PersonAvatar(person, this);
        _corner = new CommunityBotFace(corner, this);
    } else {
        _main = new CommunityBotFace(main, this);
        person.diameter = corner;
        _corner = new PersonAvatar(person, this);
    }
    _main->setObjectName(QStringLiteral("community-main-face"));
    _corner->setObjectName(QStringLiteral("community-corner-face"));
    _main->setGeometry(0, 0, main, main);
    _corner->setGeometry(width() - corner, height() - corner, corner, corner);
    _corner->raise();
}

CommunityPostCard::CommunityPostCard(CommunityPostCardValues values, CommunityBoostAction onBoost, QWidget* parent)
    : QWidget(parent), _values(std::move(values)), _onBoost(std::move(onBoost))
{
    setObjectName(QStringLiteral("community-post-card"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    repaintOnThemeChange(this);
    rebuild();
}

void CommunityPostCard::setValues(CommunityPostCardValues values)
{
    if (values.post == _values.post && values.post.bountyStatus == _values.post.bountyStatus &&
        values.post.fundingCurrentAmount == _values.post.fundingCurrentAmount && values.scopeLabel == _values.scopeLabel &&
        values.showScope == _values.showScope && values.showGamification == _values.showGamification &&
        values.post.createdAt == _values.post.createdAt && values.now == _values.now) {
        _values = std::move(values);
        return;
    }
    _values = std::move(values);
    rebuild();
}

void CommunityPostCard::setBoostAction(CommunityBoostAction onBoost)
{
    _onBoost = std::move(onBoost);
    rebuild();
}

void CommunityPostCard::rebuild()
{
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _sample = _taskMark = nullptr;
    _moneyBar.reset();
    _percent.reset();
    _boost = nullptr;
    const CommunityPost& post = _values.post;
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(8);

    // Header: the author mark and name open the profile; the badges sit at the right.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    const QString name = communityAuthorName(post);
    auto* author = new Pressable(_content);
    author->setObjectName(QStringLiteral("community-card-author"));
    author->setAccessibleName(name);
    auto* authorContent = new QWidget;
    auto* authorRow = new QHBoxLayout(authorContent);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(8);
    auto* mark = new CommunityAuthorMark(communityAuthorInitial(post.authorDisplayName.value_or(QString())), authorContent);
    mark->setObjectName(QStringLiteral("community-card-initial"));
    _initial = mark;
    authorRow->addWidget(mark);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(0);
    auto* nameLabel = communityCardLabel(
        post.authorDisplayName ? *post.authorDisplayName : name,
        [] { return AppleTypography::bodySmStyle().withWeight(600).toFont(); }, [] { return currentTokens().colors.label; },
        authorContent);
    nameLabel->setObjectName(QStringLiteral("community-card-name"));
    _author = nameLabel;
    nameColumn->addWidget(nameLabel);
    auto* time = communityCardLabel(
        formatRelativeTime(post.createdAt, _values.now),
        [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(50); }, authorContent);
    nameColumn->addWidget(time);
    authorRow->addLayout(nameColumn);
    author->setContent(authorContent);
    connect(author, &Pressable::tapped, this, &CommunityPostCard::openAuthor);
    header->addWidget(author);
    header->addStretch(1);
    if (post.tags.contains(QLatin1String(kCommunitySampleTag))) {
        _sample = new CommunityPill(QStringLiteral("Sample"),
                                    CommunityPill::tint([] { return currentTokens().colors.warning; }, 15), 0, false,
                                    _content);
        _sample->setObjectName(QStringLiteral("community-sample"));
        header->addWidget(_sample, 0, Qt::AlignTop);
    }
    if (_values.showScope)
        header->addWidget(new CommunityScopeBadge(post, _values.scopeLabel, _content), 0, Qt::AlignTop);
    header->addWidget(new CommunityPostTypeBadge(post.postType, _content), 0, Qt::AlignTop);
    column->addLayout(header);

    auto* title = communityCardLabel(
        post.title, [] { return AppleTypography::listTitleStyle().withWeight(600).toFont(); },
        [] { return currentTokens().colors.label; }, _content);
    title->setObjectName(QStringLiteral("community-card-title"));
    title->setWordWrap(true);
    _title = title;
    column->addWidget(title);
    if (!post.body.isEmpty()) {
        auto* body = communityCardLabel(
            post.body, [] { return AppleTypography::bodySmStyle().toFont(); }, [] { return currentTokens().ink(70); },
            _content);
        body->setObjectName(QStringLiteral("community-card-body"));
        body->setWordWrap(true);
        // Three lines at most; the label clips what is beyond them.
        const int lineHeight = QFontMetrics(AppleTypography::bodySmStyle().toFont()).lineSpacing();
        body->setMaximumHeight(lineHeight * 3);
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(body);
    }
    _tags = communityCardTags(post.tags);
    if (!_tags.isEmpty()) {
        auto* tagRow = new QHBoxLayout;
        tagRow->setSpacing(4);
        for (const QString& tag : std::as_const(_tags))
            tagRow->addWidget(communityTagChip(tag, _content));
        tagRow->addStretch(1);
        column->addLayout(tagRow);
    }
    if (post.taskId) {
        auto* markRow = new QHBoxLayout;
        _taskMark = new CommunityPill(QStringLiteral("Linked Task"),
                                      CommunityPill::tint([] { return currentTokens().colors.mePrimary; }, 12),
                                      communityglyphs::kLink, true, _content);
        _taskMark->setObjectName(QStringLiteral("community-linked-task"));
        markRow->addWidget(_taskMark);
        markRow->addStretch(1);
        column->addLayout(markRow);
    }
    if (_values.showGamification) {
        if (std::optional<CommunityMoneyLine> line = communityCardMoneyLine(post)) {
            _moneyBar = post.postType == CommunityPostType::bounty    ? QStringLiteral("bounty")
                        : post.postType == CommunityPostType::mission ? QStringLiteral("mission")
                                                                      : QStringLiteral("project");
            if (post.postType == CommunityPostType::project)
                _percent = communityFundingPercent(post);
            column->addWidget(new CommunityMoneyBar(*line, _content));
        }
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    const bool liked = post.isLikedByMe;
    _like = new CommunityPostAction(
        liked ? QStringLiteral("Unlike post") : QStringLiteral("Like post"),
        new AppFilledIcon(kIconHeart, liked, 16,
                          liked ? std::optional<QColor>(currentTokens().colors.accentPink) : std::nullopt),
        post.likeCount, liked ? std::optional<QColor>(currentTokens().colors.accentPink) : std::nullopt, _content);
    _like->setObjectName(QStringLiteral("community-like"));
    connect(_like, &CommunityPostAction::tapped, this, &CommunityPostCard::likeRequested);
    actions->addWidget(_like);
    _comment = new CommunityPostAction(QStringLiteral("Open comments"),
                                       new AppFilledIcon(communityglyphs::kComment, false, 16), post.commentCount,
                                       std::nullopt, _content);
    _comment->setObjectName(QStringLiteral("community-comments"));
    connect(_comment, &CommunityPostAction::tapped, this, &CommunityPostCard::tapped);
    actions->addWidget(_comment);
    if (_values.showGamification) {
        _boost = new CommunityBoostButton(post.boostCount, _onBoost, _content);
        actions->addWidget(_boost);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    _content->show();
}

QString CommunityPostCard::authorText() const
{
    return static_cast<ThemedLabel*>(_author)->text();
}

QString CommunityPostCard::initialText() const
{
    return static_cast<CommunityAuthorMark*>(_initial)->initial();
}

QString CommunityPostCard::titleText() const
{
    return static_cast<ThemedLabel*>(_title)->text();
}

QStringList CommunityPostCard::tagTexts() const
{
    QStringList out;
    for (const QString& tag : _tags)
        out << QStringLiteral("#") + tag;
    return out;
}

bool CommunityPostCard::showsSamplePill() const
{
    return _sample != nullptr;
}

bool CommunityPostCard::showsLinkedTask() const
{
    return _taskMark != nullptr;
}

std::optional<QString> CommunityPostCard::moneyBarKind() const
{
    return _moneyBar;
}

std::optional<int> CommunityPostCard::fundingPercent() const
{
    return _percent;
}

void CommunityPostCard::openAuthor()
{
    if (RouterView* router = routerViewAbove(this))
        router->push(QStringLiteral("/player/") + encodeRouteId(_values.post.userId));
}

void CommunityPostCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokens.colors.separator, 1));
    painter.setBrush(tokens.colors.popover);
    painter.drawRoundedRect(box, tokens.radii.large, tokens.radii.large);
    if (underMouse()) {
        // The fill darkens under the pointer.
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(3));
        painter.drawRoundedRect(box, tokens.radii.large, tokens.radii.large);
    }
}

void CommunityPostCard::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so the release of a press on the title or body comes back to the card.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void CommunityPostCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void CommunityPostCard::enterEvent(QEnterEvent*)
{
    update();
}

void CommunityPostCard::leaveEvent(QEvent*)
{
    update();
}

} // namespace tolvik
