#pragma once

#include "models/calls/call_history.h"
#include "models/calls/call_reads.h"
#include "models/meetings/scheduled_call.h"
#include "screens/chat_list/chat_sidebar_views.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QHBoxLayout;

namespace tolvik {

class CallHistoryNotifier;
class FilterPillRow;
class KeyedList;
class StateContainer;

// The calls view of the chat sidebar: All / Calls / Meetings pills, then one list with the calls in
// progress, the next scheduled meetings (not on Calls) and the history, paged near its end. Binds
// the window's call history store; each person in it is asked of the user cache once.
class CallHistoryLens : public ChatSidebarLensBody
{
    Q_OBJECT

public:
    static constexpr int kPageAheadPx = 400;

    CallHistoryLens(StateContainer& state, std::function<void(const QString& roomId)> openRoom,
                    QWidget* parent = nullptr);
    ~CallHistoryLens() override;

    FilterPillRow* pills() const { return _pills; }
    KeyedList* list() const { return _list; }
    QAbstractScrollArea* scrollList() const override;
    // Where meeting capture's record button goes.
    QWidget* recordSlot() const { return _recordSlot; }
    // The list's keys as built now.
    QStringList keys() const { return _keys; }
    // The user ids this lens asked the user cache for.
    const QSet<QString>& requestedPeople() const { return _requested; }
    // Space kept above the first row (under a sliding header).
    void setTopInset(int inset) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;
    friend class Rows;

    CallHistoryNotifier& history() const;
    void rebuild();
    void pageIfNearEnd();
    void preloadPeople();
    void bindRow(QWidget* row, const QString& key);
    // The record button beside the pills while both fit whole, else on a row of its own below them.
    void placeRecordSlot();
    void join(const CallHistory& entry);
    void callBack(const CallHistory& entry);
    Instant now() const;

    QPointer<StateContainer> _state;
    std::function<void(const QString&)> _openRoom;
    FilterPillRow* _pills = nullptr;
    QWidget* _recordSlot = nullptr;
    QHBoxLayout* _headerRow = nullptr;
    QHBoxLayout* _recordRow = nullptr;
    KeyedList* _list = nullptr;
    QStringList _keys;
    QHash<QString, CallHistory> _entries; // by row key
    QHash<QString, ScheduledCall> _upcoming; // by row key
    QSet<QString> _requested;
    QSet<QString> _joining;
    bool _opened = false;
    int _topInset = 0;
};

// Lends the chat sidebar this lens as its Calls body (chatSidebarViewsProvider).
void installCallsLens(StateContainer& state);

} // namespace tolvik
