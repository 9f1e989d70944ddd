#pragma once

#include "models/calls/call_history.h"
#include "widgets/calls/call_list_tile.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppIconButton;

// "Today", "Yesterday", else the month's full name and the day ("March 5"), by local calendar day.
QString callHistoryDayLabel(QDate day, QDate today);
// The local day label, " · " and the local clock time ("Yesterday · 11:50 PM").
QString callListWhen(Instant at, Instant now);

// What a history row knows beside its entry; the lens fills it from the window's state.
struct CallListRowContext
{
    QString viewerId;
    // The entry's conversation when the chat list holds it.
    bool roomListed = false;
    std::optional<QString> roomDisplayName;
    // The session ids of the call this window is in (empty: none), and of the call held minimised.
    QStringList windowCallIds;
    bool windowInCall = false;
    QStringList minimisedCallIds;
    bool anotherMinimised = false; // a call is held minimised (this one or another)
    bool menuAvailable = false; // meeting capture is in this build
    QString meetingError;
    bool joining = false;
    Instant now;

    bool operator==(const CallListRowContext&) const = default;
};

// The three forms a history entry takes.
enum class CallListRowForm { ongoing, pastCall, meeting };
// What the end of a row holds.
enum class CallListRowTrailing { none, join, joining, returnToCall, callBack };

struct CallListRowView
{
    CallListRowForm form = CallListRowForm::pastCall;
    CallListTileInputs tile;
    CallListRowTrailing trailing = CallListRowTrailing::none;
    bool callBackEnabled = false;
    bool showsNotesChip = false;
    QString notesChipLabel; // "Analysis" or "Notes"
    bool outgoing = false;
    std::optional<QString> opensRoomId;

    bool operator==(const CallListRowView&) const = default;
};

CallListRowForm callListRowForm(const CallHistory& entry);
CallListRowView callListRowView(const CallHistory& entry, const CallListRowContext& context);
// The menu rows of a past call or held meeting: none without meeting capture or a target
// (a meeting never held); "Delete for everyone" only when allowed.
QList<CallListMenuItem> meetingRowMenuItems(bool available, bool hasTarget, bool canDeleteForEveryone);

// One entry of the calls lens over a CallListTile. Values in; what the user asks for goes out.
class CallListRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kRemoveItem = "remove";
    static constexpr const char* kDeleteItem = "delete";

    explicit CallListRow(QWidget* parent = nullptr);

    void setView(CallListRowView view);
    const CallListRowView& view() const { return _view; }
    CallListTile* tile() const { return _tile; }
    QWidget* trailing() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void joinRequested();
    void returnRequested();
    void callBackRequested();
    void openRoomRequested(const QString& roomId);
    void removeRequested();
    void deleteRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CallListRowView _view;
    CallListTile* _tile = nullptr;
    std::optional<CallListRowTrailing> _builtTrailing;
};

} // namespace tolvik
