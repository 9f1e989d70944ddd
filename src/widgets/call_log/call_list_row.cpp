#include "widgets/call_log/call_list_row.h"

#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/ui/controls/app_button.h"

#include <QDateTime>
#include <QLocale>
#include <QResizeEvent>

namespace tolvik {

namespace {

constexpr char32_t kCallListRowPhone = 0xE133;    // phone
constexpr char32_t kCallListRowIncoming = 0xE136; // phone-incoming
constexpr char32_t kCallListRowMissed = 0xE137;   // phone-missed
constexpr char32_t kCallListRowOutgoing = 0xE139; // phone-outgoing
constexpr char32_t kCallListRowMeeting = 0xE063;  // calendar
constexpr char32_t kCallListRowGroup = 0xE1A4;    // users
constexpr char32_t kCallListRowPerson = 0xE19F;   // user

QString callListRowNotesText(const std::optional<QString>& analysisStatus)
{
    if (analysisStatus == QLatin1String("no_speech"))
        return QStringLiteral("Not enough speech for notes");
    if (analysisStatus == QLatin1String("no_audio"))
        return QStringLiteral("Nothing was heard");
    if (analysisStatus == QLatin1String("dead"))
        return QStringLiteral("Couldn't make notes");
    return QString();
}

QString callListRowInitial(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("?") : title.left(1).toUpper();
}

// The texts after the time, and the notes chip when notes are being made without a notes text.
void callListRowNotes(const CallHistory& entry, QList<CallListMeta>& meta, CallListRowView& view)
{
    const QString notes = callListRowNotesText(entry.analysisStatus);
    if (!notes.isEmpty())
        meta.append(CallListMeta{0, notes});
    else if (entry.analysisStarted) {
        view.showsNotesChip = true;
        view.notesChipLabel = entry.analysisDocId ? QStringLiteral("Analysis") : QStringLiteral("Notes");
        meta.append(CallListMeta{0, view.notesChipLabel});
    }
}

bool callListRowHolds(const QStringList& held, const CallHistory& entry)
{
    for (const QString& id : entry.facts().sessionIds()) {
        if (held.contains(id))
            return true;
    }
    return false;
}

} // namespace

QString callHistoryDayLabel(QDate day, QDate today)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(day, QStringLiteral("MMMM d"));
}

QString callListWhen(Instant at, Instant now)
{
    const QTimeZone zone = localTimeZone();
    return callHistoryDayLabel(toDateTime(at, zone).date(), toDateTime(now, zone).date()) + QStringLiteral(" · ")
         + formatDate(at, QStringLiteral("jm"));
}

CallListRowForm callListRowForm(const CallHistory& entry)
{
    if (entry.isActive)
        return CallListRowForm::ongoing;
    return entry.meeting ? CallListRowForm::meeting : CallListRowForm::pastCall;
}

QList<CallListMenuItem> meetingRowMenuItems(bool available, bool hasTarget, bool canDeleteForEveryone)
{
    if (!available || !hasTarget)
        return {};
    QList<CallListMenuItem> items{{QString::fromLatin1(CallListRow::kRemoveItem), QStringLiteral("Remove from my list")}};
    if (canDeleteForEveryone)
        items.append({QString::fromLatin1(CallListRow::kDeleteItem), QStringLiteral("Delete for everyone"), true});
    return items;
}

CallListRowView callListRowView(const CallHistory& entry, const CallListRowContext& context)
{
    CallListRowView view;
    view.form = callListRowForm(entry);
    CallListTileInputs& tile = view.tile;
    if (view.form == CallListRowForm::ongoing) {
        tile.title = entry.meeting ? entry.meeting->title
                                   : context.roomDisplayName.value_or(entry.chatRoomName.value_or(entry.callerName));
        tile.meta = {CallListMeta{0, QStringLiteral("Live · since ")
                                         + formatDate(entry.startedAt.value_or(entry.createdAt), QStringLiteral("jm"))}};
        tile.leading = entry.meeting ? CallListAvatar{kCallListRowMeeting, {}, std::nullopt, true, true}
                                     : CallListAvatar{kCallListRowPhone, {}, std::nullopt, true, false};
        tile.tone = CallListTone::live;
        tile.menuLabel = QStringLiteral("Actions");
        if (callListRowHolds(context.minimisedCallIds, entry))
            view.trailing = CallListRowTrailing::returnToCall;
        else if (context.anotherMinimised || context.windowInCall)
            view.trailing = CallListRowTrailing::none;
        else
            view.trailing = context.joining ? CallListRowTrailing::joining : CallListRowTrailing::join;
        return view;
    }
    // A meeting never held has nothing to remove.
    const bool hasTarget = !(entry.meeting && !entry.sessionId);
    tile.menuItems = meetingRowMenuItems(context.menuAvailable, hasTarget, entry.canDeleteForEveryone);
    if (!tile.menuItems.isEmpty())
        tile.error = context.meetingError;
    if (view.form == CallListRowForm::meeting) {
        const MeetingFacts& meeting = *entry.meeting;
        QString status;
        if (meeting.meetingStatus == QLatin1String("missed"))
            status = QStringLiteral("Not started");
        else if (meeting.meetingStatus == QLatin1String("cancelled"))
            status = QStringLiteral("Cancelled");
        else if (entry.durationSeconds.value_or(0) >= 1)
            status = formatCallDuration(*entry.durationSeconds);
        tile.meta = {CallListMeta{0, callListWhen(meeting.scheduledStart.value_or(entry.createdAt), context.now)}};
        if (!status.isEmpty())
            tile.meta.append(CallListMeta{0, status});
        callListRowNotes(entry, tile.meta, view);
        tile.leading = CallListAvatar{kCallListRowMeeting, {}, std::nullopt, false, false};
        tile.title = meeting.title;
        tile.subtitle = entry.chatRoomName.value_or(QString());
        tile.menuLabel = QStringLiteral("Meeting actions");
        if (entry.chatRoomId && !entry.chatRoomId->isEmpty()) {
            view.opensRoomId = entry.chatRoomId;
            tile.tappable = true;
        }
        return view;
    }
    const CallHistoryLine line = callHistoryLine(entry.callerId, entry.callerName, entry.chatRoomName,
                                                 context.roomDisplayName, entry.chatRoomType, entry.status,
                                                 context.viewerId);
    view.outgoing = !context.viewerId.isEmpty() && entry.callerId == context.viewerId;
    const bool group = entry.chatRoomType == QLatin1String("group");
    tile.title = line.name;
    tile.subtitle = line.subtitle.value_or(QString());
    tile.tone = line.missed ? CallListTone::missed : CallListTone::plain;
    tile.leading = group ? CallListAvatar{kCallListRowGroup, {}, std::nullopt, false, false}
                         : CallListAvatar{kCallListRowPerson, callListRowInitial(line.name), std::nullopt, false, false};
    const char32_t direction = view.outgoing ? kCallListRowOutgoing
                               : line.missed ? kCallListRowMissed
                                             : kCallListRowIncoming;
    tile.meta = {CallListMeta{direction, callListWhen(entry.createdAt, context.now)}};
    if (entry.durationSeconds.value_or(0) >= 1)
        tile.meta.append(CallListMeta{0, formatCallDuration(*entry.durationSeconds)});
    callListRowNotes(entry, tile.meta, view);
    tile.menuLabel = QStringLiteral("Call actions");
    view.trailing = CallListRowTrailing::callBack;
    view.callBackEnabled = !context.windowInCall && context.roomListed;
    return view;
}

CallListRow::CallListRow(QWidget* parent) : QWidget(parent), _tile(new CallListTile(this))
{
    connect(_tile, &CallListTile::tapped, this, [this] {
        if (_view.opensRoomId)
            Q_EMIT openRoomRequested(*_view.opensRoomId);
    });
    connect(_tile, &CallListTile::menuItemChosen, this, [this](const QString& id) {
        if (id == QLatin1String(kRemoveItem))
            Q_EMIT removeRequested();
        else if (id == QLatin1String(kDeleteItem))
            Q_EMIT deleteRequested();
    });
}

QWidget* CallListRow::trailing() const
{
    return _tile->trailing();
}

void CallListRow::setView(CallListRowView view)
{
    const bool sameTrailing = _builtTrailing == view.trailing;
    _view = std::move(view);
    _tile->setInputs(_view.tile);
    if (!sameTrailing) {
        _builtTrailing = _view.trailing;
        QWidget* trailing = nullptr;
        switch (_view.trailing) {
        case CallListRowTrailing::none:
            break;
        case CallListRowTrailing::join:
        case CallListRowTrailing::joining:
        case CallListRowTrailing::returnToCall: {
            auto* button = new CallJoinButton;
            button->setPrimary(true);
            connect(button, &CallJoinButton::joinRequested, this, [this] {
                if (_view.trailing == CallListRowTrailing::returnToCall)
                    Q_EMIT returnRequested();
                else if (_view.trailing == CallListRowTrailing::join)
                    Q_EMIT joinRequested();
            });
            trailing = button;
            break;
        }
        case CallListRowTrailing::callBack: {
            auto* button = new AppIconButton(kCallListRowPhone, QStringLiteral("Call back"));
            connect(button, &AppIconButton::tapped, this, [this] {
                if (_view.callBackEnabled)
                    Q_EMIT callBackRequested();
            });
            trailing = button;
            break;
        }
        }
        _tile->setTrailing(trailing);
    }
    if (auto* join = qobject_cast<CallJoinButton*>(_tile->trailing())) {
        join->setLabel(_view.trailing == CallListRowTrailing::returnToCall ? QStringLiteral("Return")
                       : _view.trailing == CallListRowTrailing::joining   ? QStringLiteral("Joining...")
                                                                          : QStringLiteral("Join"));
        join->setActionable(_view.trailing != CallListRowTrailing::joining);
    } else if (auto* callBack = qobject_cast<AppIconButton*>(_tile->trailing())) {
        callBack->setEnabled(_view.callBackEnabled);
    }
    updateGeometry();
}

QSize CallListRow::sizeHint() const
{
    return _tile->sizeHint();
}

void CallListRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _tile->setGeometry(rect());
}

} // namespace tolvik
