#include "models/knowledge/knowledge_item.h"

#include <QHashFunctions>

namespace tolvik {

namespace {

struct KnowledgeTypeRow
{
    const char* name;
    const char* label;
};

constexpr std::array<KnowledgeTypeRow, 10> kKnowledgeTypeRows{{
    {"all", "All"},
    {"saved", "Saved"},
    {"quotes", "Quotes"},
    {"articles", "Articles"},
    {"books", "Books"},
    {"videos", "Videos"},
    {"shorts", "Shorts"},
    {"podcasts", "Podcasts"},
    {"papers", "Papers"},
    {"flashcards", "Flashcards"},
}};

const KnowledgeTypeRow& knowledgeTypeRow(KnowledgeContentType type)
{
    return kKnowledgeTypeRows[static_cast<size_t>(type)];
}

} // namespace

QString knowledgeTypeName(KnowledgeContentType type)
{
    return QString::fromLatin1(knowledgeTypeRow(type).name);
}

QString knowledgeTypeText(KnowledgeContentType type)
{
    return QStringLiteral("KnowledgeContentType.") + knowledgeTypeName(type);
}

QString knowledgeTypeLabel(KnowledgeContentType type)
{
    return QString::fromLatin1(knowledgeTypeRow(type).label);
}

std::optional<KnowledgeContentType> knowledgeTypeNamed(const QString& name)
{
    for (const KnowledgeContentType type : kKnowledgeContentTypes) {
        if (name == QLatin1String(knowledgeTypeRow(type).name))
            return type;
    }
    return std::nullopt;
}

KnowledgeItem KnowledgeItem::copyWith(const KnowledgeItemChanges& changes) const
{
    KnowledgeItem next = *this;
    if (changes.type)
        next.type = *changes.type;
    if (changes.likeCount)
        next.likeCount = *changes.likeCount;
    if (changes.commentCount)
        next.commentCount = *changes.commentCount;
    if (changes.bookmarkCount)
        next.bookmarkCount = *changes.bookmarkCount;
    if (changes.shareCount)
        next.shareCount = *changes.shareCount;
    if (changes.isLikedByMe)
        next.isLikedByMe = *changes.isLikedByMe;
    if (changes.isBookmarkedByMe)
        next.isBookmarkedByMe = *changes.isBookmarkedByMe;
    return next;
}

QString KnowledgeItem::timeAgo(Instant now) const
{
    if (!publishedAt)
        return QString();
    // Truncated toward zero, as a future date reads "0m ago".
    const qint64 minutes = now.microsSince(*publishedAt) / (60LL * 1000000LL);
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = hours / 24;
    if (days > 6)
        return QString::number(days / 7) + QStringLiteral("w ago");
    return QString::number(days) + QStringLiteral("d ago");
}

size_t qHash(const KnowledgeItem& item, size_t seed)
{
    return qHashMulti(seed, item.id, static_cast<int>(item.type), item.title, item.likeCount, item.isLikedByMe,
                      item.isBookmarkedByMe);
}

quint32 knowledgeTextHash(const QString& text)
{
    quint32 hash = 0;
    for (const QChar unit : text) {
        hash += unit.unicode();
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    hash &= 0x3FFFFFFFu;
    return hash == 0 ? 1 : hash;
}

} // namespace tolvik
