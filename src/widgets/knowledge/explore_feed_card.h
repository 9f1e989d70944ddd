#pragma once

#include "models/knowledge/knowledge_item.h"
#include "utils/time/instant.h"
#include "widgets/knowledge/knowledge_card_media.h"

#include <QWidget>

class QLabel;

namespace tolvik {

class ContentEngagementBar;
struct QuoteGradient;

// How a card lays out an item of its type; `opens` says whether a tap on the card opens it.
enum class ExploreCardLayout { article, book, quote, paper, video, podcast, flashcard };
ExploreCardLayout exploreCardLayout(KnowledgeContentType type);
bool exploreCardOpens(KnowledgeContentType type);

// The quote card's colours: fixed per item id (its text hash picks one of six pairs), each at 85 %.
QuoteGradient quoteCardGradient(const QString& itemId);
// A paper's source badge: its source name, else "ArXiv".
QString paperSourceBadge(const KnowledgeItem& item);

// One feed item as a flat outlined card: the layout of its type, then the engagement bar. It
// shows the item it is given and tells what the user asked for; the Explore screen acts.
class ExploreFeedCard final : public QWidget
{
    Q_OBJECT

public:
    ExploreFeedCard(KnowledgeItem item, Instant now, KnowledgeCardMedia media = {}, QWidget* parent = nullptr);

    const KnowledgeItem& item() const { return _item; }
    ExploreCardLayout layout() const { return _layout; }
    // A like or bookmark changed: only the bar follows.
    void setEngagement(const KnowledgeItem& item);
    ContentEngagementBar* engagementBar() const { return _bar; }

    // A tap on a card of a kind that opens: openRequested unless its link is absent or empty.
    void tapCard();

Q_SIGNALS:
    // Books: the book sheet; else the viewer (also a podcast whose link is no audio file).
    void openRequested(const tolvik::KnowledgeItem& item);
    void likeRequested(const QString& id);
    void commentsRequested(const QString& id, const QString& typeName);
    void shareRequested(const tolvik::KnowledgeItem& item);
    void bookmarkRequested(const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildArticle(Instant now);
    QWidget* buildBook();
    QWidget* buildQuote();
    QWidget* buildPaper();

    KnowledgeItem _item;
    KnowledgeCardMedia _media;
    ExploreCardLayout _layout;
    ContentEngagementBar* _bar = nullptr;
};

} // namespace tolvik
