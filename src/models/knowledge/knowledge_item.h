#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tolvik {

// The tabs of the knowledge feed, in tab order. `all` and `saved` are views, never an item's type.
enum class KnowledgeContentType {
    all,
    saved,
    quotes,
    articles,
    books,
    videos,
    shorts,
    podcasts,
    papers,
    flashcards,
};

inline constexpr std::array<KnowledgeContentType, 10> kKnowledgeContentTypes{
    KnowledgeContentType::all,      KnowledgeContentType::saved,  KnowledgeContentType::quotes,
    KnowledgeContentType::articles, KnowledgeContentType::books,  KnowledgeContentType::videos,
    KnowledgeContentType::shorts,   KnowledgeContentType::podcasts, KnowledgeContentType::papers,
    KnowledgeContentType::flashcards,
};

// The wire name ("quotes", "articles", ...): what reactions and bookmarks store.
QString knowledgeTypeName(KnowledgeContentType type);
// "KnowledgeContentType.quotes".
QString knowledgeTypeText(KnowledgeContentType type);
// The tab's label ("All", "Saved", "Quotes", ...).
QString knowledgeTypeLabel(KnowledgeContentType type);
// The type whose wire name is `name`; none for any other text.
std::optional<KnowledgeContentType> knowledgeTypeNamed(const QString& name);

// Jenkins one-at-a-time over the UTF-16 units, low 30 bits, never 0: item ids stored by the backend
// with bookmarks and reactions, so the same on every run and device; also what cards order and
// colour by.
quint32 knowledgeTextHash(const QString& text);

// The named changes KnowledgeItem::copyWith accepts; what is left unset is carried over.
struct KnowledgeItemChanges
{
    std::optional<KnowledgeContentType> type;
    std::optional<qint64> likeCount;
    std::optional<qint64> commentCount;
    std::optional<qint64> bookmarkCount;
    std::optional<qint64> shareCount;
    std::optional<bool> isLikedByMe;
    std::optional<bool> isBookmarkedByMe;
};

// One item of the feed. Items are values shared between caches, tabs and search results; an
// engagement change makes a new copy through copyWith.
struct KnowledgeItem
{
    QString id;
    KnowledgeContentType type = KnowledgeContentType::articles;
    QString title;
    std::optional<QString> author;
    std::optional<QString> imageUrl;
    std::optional<QString> url;
    std::optional<QString> description;
    std::optional<QString> sourceName;
    std::optional<QString> sourceIconUrl;
    std::optional<QString> readTime;
    std::optional<QString> duration;
    std::optional<Instant> publishedAt;
    std::optional<QString> correctAnswer;
    std::optional<QStringList> incorrectAnswers;
    std::optional<QString> category;
    QStringList tags;
    qint64 likeCount = 0;
    qint64 commentCount = 0;
    qint64 bookmarkCount = 0;
    qint64 shareCount = 0;
    bool isLikedByMe = false;
    bool isBookmarkedByMe = false;

    KnowledgeItem copyWith(const KnowledgeItemChanges& changes) const;

    // "45m ago", "3h ago", "6d ago", "2w ago" (no months: weeks go on); "" without a date.
    QString timeAgo(Instant now) const;

    // Lists notice likes and bookmarks, not counts they do not show as changed (bookmarks,
    // shares) nor the descriptive fields.
    bool operator==(const KnowledgeItem& other) const
    {
        return id == other.id && type == other.type && title == other.title && likeCount == other.likeCount &&
               isLikedByMe == other.isLikedByMe && isBookmarkedByMe == other.isBookmarkedByMe;
    }
};

size_t qHash(const KnowledgeItem& item, size_t seed = 0);

using KnowledgeItems = QList<KnowledgeItem>;

} // namespace tolvik
