#pragma once

#include "models/chat/rooms/chat_lenses.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class AppIconButton;

// One icon per lens wherever the lens is shown (pills, empty states, row actions).
char32_t chatListLensIcon(ChatListLens lens);
char32_t chatListFilterIcon(ChatListFilter filter);

// What the lens pills count.
struct ChatLensCounts
{
    int missedCalls = 0;      // rooms with a missed call not yet seen
    int upcomingMeetings = 0; // meetings whose banner still shows
    int mail = 0;
    int updates = 0;
    int archived = 0;
    bool operator==(const ChatLensCounts&) const = default;
};

// The badge a lens pill carries: its count, tone and the word read after it.
struct ChatLensBadge
{
    int count = 0;
    NavBadgeTone tone = NavBadgeTone::unread;
    QString word;
};
std::optional<ChatLensBadge> chatLensBadge(ChatListLens lens, const ChatLensCounts& counts);
// The pill of one lens: label, icon, badge or count, and its spoken label
// ("Calls, 2 missed" while badged).
FilterPill chatLensPill(ChatListLens lens, const ChatLensCounts& counts);

// The lens pills, one per offered lens, with their counts; the shown lens's
// pill is selected and a tap tells `lensChosen`.
class ChatListLensRow : public QWidget
{
    Q_OBJECT

public:
    explicit ChatListLensRow(ChatListLens shown, QWidget* parent = nullptr);
    ~ChatListLensRow() override;

    void setShown(ChatListLens shown);
    // The offered lenses and what their pills count; the pills are built again only on a change.
    void setLenses(QList<ChatListLens> lenses, ChatLensCounts counts);
    FilterPillRow* pills() const { return _pills; }
    QList<ChatListLens> lenses() const { return _lenses; }
    ChatLensCounts counts() const { return _counts; }

Q_SIGNALS:
    void lensChosen(tolvik::ChatListLens lens);

private:
    ChatListLens _shown;
    FilterPillRow* _pills;
    QList<ChatListLens> _lenses;
    ChatLensCounts _counts;
};

// "Filter chats", or "Filter chats: " + the filter's label.
QString chatListFilterButtonLabel(std::optional<ChatListFilter> filter);
// The filter a menu row hands on: none when it is the current filter.
std::optional<ChatListFilter> chatListFilterChoice(std::optional<ChatListFilter> current, ChatListFilter chosen);

// The filter icon at the end of the Inbox and Updates search field, with its
// menu of filters grouped under "Status" and "From"; a choice tells `filterChosen`.
class ChatListFilterButton : public QWidget
{
    Q_OBJECT

public:
    explicit ChatListFilterButton(std::optional<ChatListFilter> current, QWidget* parent = nullptr);
    ~ChatListFilterButton() override;

    std::optional<ChatListFilter> current() const { return _current; }
    void setCurrent(std::optional<ChatListFilter> current);
    AnchoredMenu* menu() const { return _menu; }
    AppIconButton* icon() const;

Q_SIGNALS:
    // None: the current filter was chosen again and is taken off.
    void filterChosen(std::optional<tolvik::ChatListFilter> filter);

private:
    void applyInk(bool menuOpen);
    QList<QWidget*> rows();

    std::optional<ChatListFilter> _current;
    AnchoredMenu* _menu = nullptr;
    QPointer<AppIconButton> _icon;
};

// The chip of a chosen filter: its label and a close mark; a tap anywhere removes it.
class ChatListFilterChip : public QWidget
{
public:
    ChatListFilterChip(ChatListFilter filter, std::function<void()> onRemove, QWidget* parent = nullptr);

    AppBadge* badge() const { return _badge; }

private:
    AppBadge* _badge;
};

} // namespace tolvik
