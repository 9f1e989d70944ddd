#pragma once

#include "models/dashboard/needs_you_filters.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;

namespace tolvik {

class AppButton;
class AttentionCard;
class DashboardHeader;
class NeedsYouFeed;
class NeedsYouFilterButton;
class NeedsYouFilterSheet;
class NeedsYouList;
class OverscrollMeter;
class ThemedLabel;
class NotificationTray;
class RouterView;
class StateContainer;
struct RouteMatch;

// The home screen: the items waiting on the user as a list beside the opened card.
class NeedsYouScreen : public QWidget
{
    Q_OBJECT

public:
    NeedsYouScreen(StateContainer& state, QString itemId, QWidget* parent = nullptr);
    ~NeedsYouScreen() override;

    static constexpr int kWideWidth = 768;
    static constexpr int kListWidth = 340;

    // The item whose card is open, or empty.
    QString shownItemId() const;
    AttentionCard* card() const { return _card; }
    NeedsYouList* list() const { return _list; }
    DashboardHeader* header() const { return _header; }
    NotificationTray* tray() const { return _tray; }
    AppButton* staleRetry() const { return _staleRetry; }
    // The sentence the list's column shows above or instead of the list, if any.
    QString notice() const { return _noticeText; }

    // The narrow window's pager and its last page.
    NeedsYouFeed* feed() const { return _feed; }
    NeedsYouList* tailList() const { return _tailList; }
    QString tailText() const;
    AppButton* showEveryKind() const { return _showEveryKind; }
    // The opened-card page of a narrow window: its caption ("3 of 12", or empty), back, and the
    // sentence of the box under the card.
    bool openedCardPage() const;
    QString openedCaption() const;
    AppButton* backButton() const { return _back; }
    QString nextCardText() const { return _nextText; }
    std::optional<QString> nextItemId() const { return _next; }
    std::optional<QString> previousItemId() const { return _previous; }
    OverscrollMeter* cardOverscroll() const;
    // The filter panel's body while it is open.
    NeedsYouFilterSheet* filterSheet() const;
    NeedsYouFilterButton* filterButton() const { return _filterButton; }

    // Opens an item: replaces the location on wide windows, pushes it on narrow ones.
    void select(const QString& itemId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool wide() const;
    void rebuild();
    void showCard(const std::optional<QString>& itemId, bool gone);
    void retryStale();
    void rebuildFeed(const QList<AttentionItem>& open, const NeedsYouFilters& filters, bool shown);
    void rebuildOpenedPage(const QList<AttentionItem>& open);
    void rebuildNextCard();
    // Shows another item in place of the opened one (the narrow page's next and previous).
    void showInstead(const QString& itemId);
    void back();
    void markCardOpen(bool open);
    void wireRowActions(NeedsYouList* list);
    void openFilterPanel();

    StateContainer* _state;
    QString _itemId;
    // The item chosen without an id in the route, with the kind filter of that moment.
    std::optional<std::pair<QString, std::optional<AttentionKind>>> _remembered;
    DashboardHeader* _header = nullptr;
    NotificationTray* _tray = nullptr;
    NeedsYouFilterButton* _filterButton = nullptr;
    QWidget* _column = nullptr;
    QWidget* _chips = nullptr;
    std::pair<NeedsYouFilters, AttentionCounts> _chipsFor; // what the chips show
    QWidget* _stale = nullptr;
    AppButton* _staleRetry = nullptr;
    bool _staleBusy = false;
    QWidget* _placeholder = nullptr;
    QWidget* _quiet = nullptr;
    QString _noticeText;
    NeedsYouList* _list = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _detail = nullptr;
    AttentionCard* _card = nullptr;
    QString _cardFor;
    bool _claimed = false;
    NeedsYouFeed* _feed = nullptr;
    QScrollArea* _tail = nullptr;
    ThemedLabel* _tailLine = nullptr;
    AppButton* _showEveryKind = nullptr;
    NeedsYouList* _tailList = nullptr;
    QWidget* _openedBar = nullptr;
    ThemedLabel* _openedTitle = nullptr;
    ThemedLabel* _caption = nullptr;
    AppButton* _back = nullptr;
    QPointer<QWidget> _nextSlot;
    QString _nextText;
    QString _nextShownFor; // the next item's id and title the box shows
    std::optional<QString> _next;
    std::optional<QString> _previous;
    QPointer<OverscrollMeter> _cardMeter;
    QPointer<QWidget> _filterSheet;
    // Where the screen says it has a card open, for the window's assistant bar.
    QPointer<QObject> _cardOpen;
};

// Puts the screen behind "NeedsYouScreen", and the Pulse screen behind "PulseScreen".
void installNeedsYouScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
