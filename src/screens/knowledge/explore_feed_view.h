#pragma once

#include "models/knowledge/knowledge_item.h"
#include "widgets/knowledge/knowledge_card_media.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QStackedWidget;

namespace tolvik {

class AppButton;
class Clock;
class ExploreNotifier;
class ExploreTabBar;
class KeyedList;
struct ExploreState;

// What the feed shows now: the search results in their type order while a search is on, else the
// active tab's items.
KnowledgeItems exploreShownItems(const ExploreState& state);

// The Explore feed bound to its state: the tab bar above one card per shown item, or the search
// results by kind under their headings while a search is on. A like or bookmark rebinds only that
// item's card; a tab's delivery rebinds the cards whose item changed. Likes, bookmarks, tab picks,
// paging at the list's end and refreshes go to the state; opening, comments and shares are told
// onward.
class ExploreFeedView final : public QWidget
{
    Q_OBJECT

public:
    // What fills the space under the tab bar (or the search field).
    enum class Body { list, loading, error, empty, searching, noResults };

    static constexpr int kLoadMoreWithin = 200; // points from the list's end
    static constexpr const char* kFooterKey = "explore:footer";
    static constexpr const char* kHeadingPrefix = "explore:heading:";

    // `media`: how the cards load pictures, play videos and podcasts.
    ExploreFeedView(ExploreNotifier& explore, Clock& clock, KnowledgeCardMedia media = {}, QWidget* parent = nullptr);
    ~ExploreFeedView() override;

    ExploreTabBar* tabBar() const { return _tabs; }
    KeyedList* list() const { return _list; }
    Body body() const { return _body; }
    // The shown status's text ("Failed to load Articles", "No content yet", "No results found").
    QString statusText() const { return _statusText; }
    // "Try Again" while a tab failed with nothing to show; nullptr otherwise.
    AppButton* tryAgainButton() const { return _tryAgain; }
    // The empty space the list keeps at its end for the floating composer.
    void setBottomClearance(int height);
    // The item a card shows, by id; nullptr when it is not shown.
    const KnowledgeItem* shownItem(const QString& id) const;
    // Times a card was bound to its item, and times a card had to be made anew.
    int cardBinds() const { return _binds; }
    int cardBuilds() const { return _builds; }
    // Asks for the next page of the active tab when the list is within reach of its end.
    void loadMoreIfNearEnd();

Q_SIGNALS:
    void openRequested(const tolvik::KnowledgeItem& item);
    void commentsRequested(const QString& contentId, const QString& typeName);
    void shareRequested(const tolvik::KnowledgeItem& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Rows;
    friend class Rows;

    void showState();
    void showEngagement(const QSet<QString>& ids);
    void showBody(Body body, const QString& text);
    void refresh();

    ExploreNotifier& _explore;
    Clock& _clock;
    KnowledgeCardMedia _media;
    ExploreTabBar* _tabs = nullptr;
    QStackedWidget* _stack = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _status = nullptr;
    AppButton* _tryAgain = nullptr;
    Body _body = Body::list;
    QString _statusText;
    QHash<QString, KnowledgeItem> _shown;
    QHash<QString, KnowledgeContentType> _headings;
    // Each tab's scroll offset, so a tab chosen again opens where it was left.
    QHash<int, int> _scrollByTab; // by the type's value
    std::optional<KnowledgeContentType> _listedTab; // the tab the list shows; none for search results
    bool _footerLoading = false;
    int _clearance = 0;
    int _binds = 0;
    int _builds = 0;
};

} // namespace tolvik
