#pragma once

#include "models/knowledge/knowledge_item.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <array>

namespace tolvik {

class FilterPillEdgeControl;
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

// A scrollable strip of tabs, the chosen one a filled pill in the primary colour. Where tabs
// lie past an edge, a chevron over that edge and the wheel bring them in.
class ExploreTabBar final : public QScrollArea
{
    Q_OBJECT

public:
    explicit ExploreTabBar(QList<KnowledgeContentType> tabs, QWidget* parent = nullptr);

    const QList<KnowledgeContentType>& tabs() const { return _tabs; }
    KnowledgeContentType current() const { return _current; }
    void setCurrent(KnowledgeContentType type);
    Pressable* tabButton(KnowledgeContentType type) const;
    bool canScrollBack() const;
    bool canScrollForward() const;
    FilterPillEdgeControl* leadingControl() const { return _leading; }
    FilterPillEdgeControl* trailingControl() const { return _trailing; }
    // Moves by most of the visible width: +1 forward, -1 back.
    void page(int direction);

Q_SIGNALS:
    // A tap on a tab other than the current one.
    void tabPicked(tolvik::KnowledgeContentType type);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void placeEdges();

    QList<KnowledgeContentType> _tabs;
    QList<Pressable*> _buttons;
    KnowledgeContentType _current;
    FilterPillEdgeControl* _leading = nullptr;
    FilterPillEdgeControl* _trailing = nullptr;
};

} // namespace tolvik
