#include "widgets/knowledge/content_engagement_bar.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/knowledge/knowledge_item.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/controls/pressable.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace tolvik {

namespace {

// One decimal, a half upward, without a trailing ".0".
QString scaled(qint64 count, qint64 unit, QStringView suffix)
{
    const qint64 tenths = (count * 10 + unit / 2) / unit;
    QString text = QString::number(tenths / 10);
    if (tenths % 10 != 0)
        text += QLatin1Char('.') + QString::number(tenths % 10);
    return text + suffix;
}

} // namespace

QString knowledgeCountText(qint64 count)
{
    if (count <= 0)
        return {};
    if (count < 1000)
        return QString::number(count);
    if (count < 1000000)
        return scaled(count, 1000, u"K");
    return scaled(count, 1000000, u"M");
}

EngagementAction::EngagementAction(char32_t icon, std::optional<QColor> onColor, QWidget* parent)
    : QWidget(parent)
    , _press(new Pressable(this))
    , _icon(new AppFilledIcon(icon, false, 20))
    , _count(new QLabel)
    , _onColor(std::move(onColor))
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    row->addWidget(_icon);
    row->addWidget(_count);
    _press->setContent(content);
    _press->setCursor(Qt::PointingHandCursor);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_press);
    _count->hide();
    connect(_press, &AppInteraction::tapped, this, &EngagementAction::tapped);
    restyle();
}

void EngagementAction::show(bool on, const QString& count)
{
    const bool same = on == _on && count == _count->text();
    _on = on;
    _count->setText(count);
    _count->setVisible(!count.isEmpty());
    if (!same)
        restyle();
}

QString EngagementAction::countText() const
{
    return _count->text();
}

void EngagementAction::changeEvent(QEvent* event)
{
    // The theme reaches every widget as a new palette.
    if (event->type() == QEvent::PaletteChange && !_restyling)
        restyle();
    QWidget::changeEvent(event);
}

void EngagementAction::restyle()
{
    const AppTokens& tokens = currentTokens();
    const QColor color = _on ? _onColor.value_or(tokens.colors.mePrimary) : tokens.colors.secondaryLabel;
    _icon->setFilled(_on);
    _icon->setColor(color);
    _count->setFont(AppleTypography::role(_on ? AppleTypography::semibold() : AppleTypography::regular(),
                                          AppFontSizes::meta())
                        .toFont());
    _restyling = true;
    QPalette palette = _count->palette();
    palette.setColor(QPalette::WindowText, color);
    _count->setPalette(palette);
    _restyling = false;
}

ContentEngagementBar::ContentEngagementBar(const KnowledgeItem& item, QWidget* parent)
    : QWidget(parent)
    , _like(new EngagementAction(kIconHeart, currentTokens().colors.accentPink))
    , _comment(new EngagementAction(knowledge_glyphs::kComment, std::nullopt))
    , _share(new EngagementAction(knowledge_glyphs::kShare, std::nullopt))
    , _bookmark(new EngagementAction(kIconBookmark, std::nullopt))
{
    setObjectName(QStringLiteral("contentEngagementBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(_like);
    row->addWidget(_comment);
    row->addWidget(_share);
    row->addStretch(1);
    row->addWidget(_bookmark);
    connect(_like, &EngagementAction::tapped, this, &ContentEngagementBar::likeTapped);
    connect(_comment, &EngagementAction::tapped, this, &ContentEngagementBar::commentTapped);
    connect(_share, &EngagementAction::tapped, this, &ContentEngagementBar::shareTapped);
    connect(_bookmark, &EngagementAction::tapped, this, &ContentEngagementBar::bookmarkTapped);
    setItem(item);
}

void ContentEngagementBar::setItem(const KnowledgeItem& item)
{
    _like->show(item.isLikedByMe, knowledgeCountText(item.likeCount));
    _comment->show(false, knowledgeCountText(item.commentCount));
    _share->show(false, knowledgeCountText(item.shareCount));
    _bookmark->show(item.isBookmarkedByMe, QString());
}

} // namespace tolvik
