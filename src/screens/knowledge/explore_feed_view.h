#pragma once

#include "models/knowledge/knowledge_item.h"
#include "widgets/knowledge/knowledge_card_media.h"

#include <QHash>
#include <QString>
#include <QWidget>

namespace tolvik {

class Clock;
class ExploreNotifier;
class ExploreTabBar;
class KeyedList;
struct ExploreState;

// What the feed shows now: the search results in their type order while a search is on, else the
// active tab's items.
KnowledgeItems exploreShownItems(const ExploreState& state);

// The Explore feed bound to its state: the tab bar above one card per shown item. A like or
// bookmark rebinds only that item's card; a tab's delivery rebinds the cards whose item changed.
// Likes, bookmarks and tab picks go to the state; opening, comments and shares are told onward.
class ExploreFeedView final : public QWidget
{
    Q_OBJECT

public:
    // `media`: how the cards load pictures, play videos and podcasts.
    ExploreFeedView(ExploreNotifier& explore, Clock& clock, KnowledgeCardMedia media = {}, QWidget* parent = nullptr);
    ~ExploreFeedView() override;

    ExploreTabBar* tabBar() const { return _tabs; }
    KeyedList* list() const { return _list; }
    // The item a card shows, by id; nullptr when it is not shown.
    const KnowledgeItem* shownItem(const QString& id) const;
    // Times a card was bound to its item, and times a card had to be made anew.
    int cardBinds() const { return _binds; }
    int cardBuilds() const { return _builds; }

Q_SIGNALS:
    void openRequested(const tolvik::KnowledgeItem& item);
    void commentsRequested(const QString& contentId, const QString& typeName);
    void shareRequested(const tolvik::KnowledgeItem& item);

private:
    class Rows;
    friend class Rows;

    void showState();
    void showEngagement(const QSet<QString>& ids);

    ExploreNotifier& _explore;
    Clock& _clock;
    KnowledgeCardMedia _media;
    ExploreTabBar* _tabs = nullptr;
    KeyedList* _list = nullptr;
    QHash<QString, KnowledgeItem> _shown;
    int _binds = 0;
    int _builds = 0;
};

} // namespace tolvik
