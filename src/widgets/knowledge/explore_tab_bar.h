#pragma once

#include "models/knowledge/knowledge_item.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <array>

namespace tolvik {

class Pressable;

// The order the Explore screen shows its tabs in.
inline constexpr std::array<KnowledgeContentType, 10> kExploreTabOrder{
    KnowledgeContentType::all,    KnowledgeContentType::saved,    KnowledgeContentType::articles,
    KnowledgeContentType::videos, KnowledgeContentType::shorts,   KnowledgeContentType::books,
    KnowledgeContentType::podcasts, KnowledgeContentType::quotes, KnowledgeContentType::papers,
    KnowledgeContentType::flashcards,
};

// A tab's emoji and text: "✨ For You", "🔖 Saved", ...
QString exploreTabText(KnowledgeContentType type);
// A kind's heading among search results: its emoji, two spaces and its label ("📚  Books").
QString exploreHeadingText(KnowledgeContentType type);

// A scrollable strip of tabs, the chosen one a filled pill in the primary colour.
class ExploreTabBar final : public QScrollArea
{
    Q_OBJECT

public:
    explicit ExploreTabBar(QList<KnowledgeContentType> tabs, QWidget* parent = nullptr);

    const QList<KnowledgeContentType>& tabs() const { return _tabs; }
    KnowledgeContentType current() const { return _current; }
    void setCurrent(KnowledgeContentType type);
    Pressable* tabButton(KnowledgeContentType type) const;

Q_SIGNALS:
    // A tap on a tab other than the current one.
    void tabPicked(tolvik::KnowledgeContentType type);

private:
    QList<KnowledgeContentType> _tabs;
    QList<Pressable*> _buttons;
    KnowledgeContentType _current;
};

} // namespace tolvik
