#pragma once

#include "models/dashboard/needs_you_filters.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

namespace tolvik {

class AppButton;
class AttentionCard;
class DashboardHeader;
class NeedsYouFilterButton;
class NeedsYouList;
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

    // Opens an item: replaces the location on wide windows, pushes it on narrow ones.
    void select(const QString& itemId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool wide() const;
    void rebuild();
    void showCard(const std::optional<QString>& itemId, bool gone);
    void retryStale();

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
};

// Puts the screen behind "NeedsYouScreen", and the Pulse screen behind "PulseScreen".
void installNeedsYouScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
