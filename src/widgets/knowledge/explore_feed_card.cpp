#include "widgets/knowledge/explore_feed_card.h"

#include "core/colors/domain_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/knowledge/content_engagement_bar.h"
#include "widgets/knowledge/inline_podcast_player.h"
#include "widgets/knowledge/inline_video_player.h"
#include "widgets/knowledge/interactive_flashcard.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

ExploreCardLayout exploreCardLayout(KnowledgeContentType type)
{
    using T = KnowledgeContentType;
    switch (type) {
    case T::quotes: return ExploreCardLayout::quote;
    case T::books: return ExploreCardLayout::book;
    case T::papers: return ExploreCardLayout::paper;
    case T::videos:
    case T::shorts: return ExploreCardLayout::video;
    case T::podcasts: return ExploreCardLayout::podcast;
    case T::flashcards: return ExploreCardLayout::flashcard;
    case T::articles:
    case T::all:
    case T::saved: break;
    }
    return ExploreCardLayout::article;
}

bool exploreCardOpens(KnowledgeContentType type)
{
    switch (exploreCardLayout(type)) {
    case ExploreCardLayout::article:
    case ExploreCardLayout::book:
    case ExploreCardLayout::quote:
    case ExploreCardLayout::paper: return true;
    case ExploreCardLayout::video:
    case ExploreCardLayout::podcast:
    case ExploreCardLayout::flashcard: break;
    }
    return false;
}

QuoteGradient quoteCardGradient(const QString& itemId)
{
    QuoteGradient gradient = QuoteGradientColors::forSeed(knowledgeTextHash(itemId));
    gradient.start.setAlphaF(0.85f);
    gradient.end.setAlphaF(0.85f);
    return gradient;
}

QString paperSourceBadge(const KnowledgeItem& item)
{
    return item.sourceName && !item.sourceName->isEmpty() ? *item.sourceName : QStringLiteral("ArXiv");
}

namespace {

std::function<QFont()> cardFont(double size, int weight, bool italic = false)
{
    return [size, weight, italic] {
        QFont font = AppleTypography::role(weight, size).toFont();
        font.setItalic(italic);
        return font;
    };
}

std::function<QColor()> cardInk(bool muted)
{
    return [muted] { return muted ? currentTokens().colors.secondaryLabel : currentTokens().colors.label; };
}

ClampedText* cardLines(const QString& text, double size, int weight, bool muted, int lines, bool italic = false)
{
    return new ClampedText(text, cardFont(size, weight, italic), cardInk(muted), lines);
}

// A small chip with the source name, painted by its own label.
class SourceBadge final : public QLabel
{
public:
    explicit SourceBadge(const QString& text, bool tinted = false) : QLabel(text), _tinted(tinted)
    {
        setObjectName(QStringLiteral("knowledgeSourceBadge"));
        setContentsMargins(8, 2, 8, 2);
        setFont(AppleTypography::role(AppleTypography::semibold(), AppFontSizes::micro()).toFont());
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath chip;
        chip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(chip, _tinted ? withOpacity(tokens.colors.mePrimary, 0.12) : tokens.colors.surfaceHighest);
        painter.setFont(font());
        painter.setPen(_tinted ? tokens.colors.mePrimary : tokens.colors.secondaryLabel);
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }

private:
    bool _tinted;
};

// The quote's gradient box.
class QuoteBox final : public QWidget
{
public:
    explicit QuoteBox(const QString& id) : _gradient(quoteCardGradient(id)) { setObjectName(QStringLiteral("quoteBox")); }
    const QuoteGradient& gradient() const { return _gradient; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, _gradient.start);
        fill.setColorAt(1, _gradient.end);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
        painter.fillPath(box, fill);
    }

private:
    QuoteGradient _gradient;
};

} // namespace

ExploreFeedCard::ExploreFeedCard(KnowledgeItem item, Instant now, KnowledgeCardMedia media, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _media(std::move(media)), _layout(exploreCardLayout(_item.type))
{
    setObjectName(QStringLiteral("exploreFeedCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    QWidget* body = nullptr;
    switch (_layout) {
    case ExploreCardLayout::article: body = buildArticle(now); break;
    case ExploreCardLayout::book: body = buildBook(); break;
    case ExploreCardLayout::quote: body = buildQuote(); break;
    case ExploreCardLayout::paper: body = buildPaper(); break;
    case ExploreCardLayout::flashcard: body = new InteractiveFlashcard(_item); break;
    case ExploreCardLayout::video:
        body = new InlineVideoPlayer(_item, now, {_media.streamFor, _media.players, _media.images, _media.videoImageHost});
        break;
    case ExploreCardLayout::podcast: {
        auto* podcast = new InlinePodcastPlayer(_item, now, _media.players, _media.images);
        connect(podcast, &InlinePodcastPlayer::openRequested, this, &ExploreFeedCard::openRequested);
        body = podcast;
        break;
    }
    }
    column->addWidget(body);
    _bar = new ContentEngagementBar(_item);
    column->addWidget(_bar);
    if (exploreCardOpens(_item.type))
        setCursor(Qt::PointingHandCursor);
    connect(_bar, &ContentEngagementBar::likeTapped, this, [this] { Q_EMIT likeRequested(_item.id); });
    connect(_bar, &ContentEngagementBar::commentTapped, this,
            [this] { Q_EMIT commentsRequested(_item.id, knowledgeTypeName(_item.type)); });
    connect(_bar, &ContentEngagementBar::shareTapped, this, [this] { Q_EMIT shareRequested(_item); });
    connect(_bar, &ContentEngagementBar::bookmarkTapped, this, [this] { Q_EMIT bookmarkRequested(_item.id); });
}

QWidget* ExploreFeedCard::buildArticle(Instant now)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(8);
    if (_item.imageUrl && !_item.imageUrl->isEmpty()) {
        // A picture that fails to load shows the article mark in its frame.
        auto* picture = new KnowledgePicture(_item.imageUrl, _media.images,
                                             {.glyph = knowledge_glyphs::kArticle, .radius = currentTokens().radii.medium});
        picture->setObjectName(QStringLiteral("knowledgeArticleImage"));
        picture->setAspect(16.0 / 9.0);
        column->addWidget(picture);
    }
    if (_item.sourceName || _item.readTime) {
        auto* row = new QHBoxLayout;
        if (_item.sourceName)
            row->addWidget(new SourceBadge(*_item.sourceName));
        row->addStretch(1);
        if (_item.readTime)
            row->addWidget(cardLines(*_item.readTime, AppFontSizes::caption(), AppleTypography::regular(), true, 1));
        column->addLayout(row);
    }
    column->addWidget(cardLines(_item.title, AppFontSizes::subhead(), AppleTypography::semibold(), false, 2));
    if (_item.description && !_item.description->isEmpty())
        column->addWidget(cardLines(*_item.description, AppFontSizes::bodySm(), AppleTypography::regular(), true, 2));
    QString meta = _item.author.value_or(QString());
    if (const QString age = _item.timeAgo(now); !age.isEmpty())
        meta += QStringLiteral(" \u00b7 ") + age;
    auto* metaLine = cardLines(meta, AppFontSizes::caption(), AppleTypography::regular(), true, 1);
    metaLine->setObjectName(QStringLiteral("knowledgeMetaLine"));
    column->addWidget(metaLine);
    return box;
}

QWidget* ExploreFeedCard::buildBook()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 8);
    row->setSpacing(12);
    // The placeholder stands for a missing or failed cover.
    auto* cover = new KnowledgePicture(_item.imageUrl, _media.images,
                                       {.glyph = knowledge_glyphs::kBook, .radius = currentTokens().radii.medium});
    cover->setObjectName(QStringLiteral("knowledgeBookCover"));
    cover->setBox(QSize(80, 120));
    row->addWidget(cover, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    if (_item.sourceName)
        column->addWidget(new SourceBadge(*_item.sourceName));
    column->addWidget(cardLines(_item.title, AppFontSizes::subhead(), AppleTypography::semibold(), false, 2));
    if (_item.author)
        column->addWidget(cardLines(*_item.author, AppFontSizes::bodySm(), AppleTypography::regular(), true, 1));
    if (_item.description && !_item.description->isEmpty())
        column->addWidget(cardLines(*_item.description, AppFontSizes::bodySm(), AppleTypography::regular(), true, 3));
    if (_item.category)
        column->addWidget(new SourceBadge(*_item.category, /*tinted=*/true));
    column->addStretch(1);
    row->addLayout(column, 1);
    return box;
}

QWidget* ExploreFeedCard::buildQuote()
{
    auto* outer = new QWidget;
    auto* margin = new QVBoxLayout(outer);
    margin->setContentsMargins(12, 12, 12, 4);
    auto* box = new QuoteBox(_item.id);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(6);
    const auto onPrimary = [] { return currentTokens().color(ColorRole::OnAccent); };
    const auto faint = [] { return withOpacity(currentTokens().color(ColorRole::OnAccent), 0.4); };
    column->addWidget(new ThemedLabel(QStringLiteral("\u201C"), cardFont(48, AppleTypography::bold()), faint));
    auto* quote = new ThemedLabel(_item.title, cardFont(AppFontSizes::heading(), AppleTypography::medium()), onPrimary);
    quote->setWordWrap(true);
    column->addWidget(quote);
    if (_item.author) {
        auto* by = new ThemedLabel(QStringLiteral("\u2014 ") + *_item.author,
                                   cardFont(AppFontSizes::caption(), AppleTypography::regular(), true), onPrimary);
        by->setObjectName(QStringLiteral("quoteAuthor"));
        column->addWidget(by);
    }
    margin->addWidget(box);
    return outer;
}

QWidget* ExploreFeedCard::buildPaper()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(8);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(new SourceBadge(paperSourceBadge(_item)));
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);
    column->addWidget(cardLines(_item.title, AppFontSizes::subhead(), AppleTypography::semibold(), false, 3));
    if (_item.author)
        column->addWidget(cardLines(*_item.author, AppFontSizes::bodySm(), AppleTypography::regular(), false, 1, true));
    if (_item.description && !_item.description->isEmpty())
        column->addWidget(cardLines(*_item.description, AppFontSizes::bodySm(), AppleTypography::regular(), true, 4));
    return box;
}

void ExploreFeedCard::setEngagement(const KnowledgeItem& item)
{
    _item.likeCount = item.likeCount;
    _item.commentCount = item.commentCount;
    _item.shareCount = item.shareCount;
    _item.bookmarkCount = item.bookmarkCount;
    _item.isLikedByMe = item.isLikedByMe;
    _item.isBookmarkedByMe = item.isBookmarkedByMe;
    _bar->setItem(_item);
}

void ExploreFeedCard::tapCard()
{
    if (!exploreCardOpens(_item.type) || !_item.url || _item.url->isEmpty())
        return;
    Q_EMIT openRequested(_item);
}

void ExploreFeedCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Taps on the bar's buttons stay with them; the rest of the card opens the item.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        !_bar->geometry().contains(event->position().toPoint()))
        tapCard();
    QWidget::mouseReleaseEvent(event);
}

void ExploreFeedCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
    painter.fillPath(card, tokens.colors.popover);
    painter.setPen(QPen(tokens.colors.separator, 1));
    painter.drawPath(card);
}

} // namespace tolvik
