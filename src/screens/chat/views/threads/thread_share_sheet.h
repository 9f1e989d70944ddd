#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/common/access_preview.h"
#include "models/user/user.h"
#include "providers/chat/threads/thread_sharing.h"
#include "providers/mail/room_audience_calls.h"
#include "utils/async/next_turn_call.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;
class AppSearchField;
class ShareSheetFooter;
class StateContainer;
class SystemShare;
class WorkspacePeopleSearch;

struct ThreadShareSheetConfig
{
    QString threadId;
    // Opens the thread to its parent room; it tells its own failure.
    std::function<QCoro::Task<void>()> onOpenToParent;
    std::function<void()> close;          // the title row's close button
    std::optional<ThreadSharing> sharing; // the account's; required
    std::optional<RoomAudienceCalls> mail; // none: the window's account's
    SystemShare* share = nullptr;         // none: this desktop's
    // Given: shown as loaded and never fetched (fixture screens).
    std::optional<QList<Json>> placements;
};

// One choice of the sheet's "General access" menu; one without onSelect
// cannot be picked.
struct ThreadAccessOption
{
    char32_t icon = 0;
    QString title;
    QString subtitle;
    bool selected = false;
    std::function<void()> onSelect;
};

// Who reads a thread, and every way to change it. A thread that follows its
// parent is shared with people or into one chat after a preview and a
// confirmation, and its shares are listed and can be taken back; people are
// added to a private thread at once, agents and invited addresses too. The
// people in the thread, their levels and the thread's link come last.
class ThreadShareSheet : public QWidget
{
    Q_OBJECT

public:
    ThreadShareSheet(StateContainer& state, ThreadShareSheetConfig config, QWidget* parent = nullptr);
    ~ThreadShareSheet() override;

    // What the sheet holds now.
    std::optional<ChatRoom> thread() const;
    bool isSeparate() const;
    QString titleText() const;
    QString parentTitle() const;
    std::optional<QString> linkUrl() const;
    const QString& query() const { return _query; }
    const QList<User>& stagedPeople() const { return _stagedPeople; }
    const std::optional<ChatRoom>& stagedChat() const { return _stagedChat; }
    bool hasStaged() const { return _stagedChat.has_value() || !_stagedPeople.isEmpty(); }
    const std::optional<AccessPreview>& preview() const { return _preview; }
    const std::optional<QString>& previewError() const { return _previewError; }
    bool isPricing() const { return _pricing; }
    bool isSharing() const { return _sharing; }
    const std::optional<QString>& seatingId() const { return _seatingId; }
    const std::optional<QList<Json>>& placements() const { return _placements; }
    const std::optional<QString>& placementsError() const { return _placementsError; }
    const std::optional<QString>& unsharingId() const { return _unsharingId; }
    bool mayConfirm() const { return !_sharing && !_pricing && _preview.has_value(); }
    QList<ThreadAccessOption> accessOptions() const;

    AppSearchField* searchField() const { return _search; }
    ShareSheetFooter* footer() const { return _footer; }
    AnchoredMenu* accessMenu() const { return _accessMenu; }
    WorkspacePeopleSearch* peopleSearch() const { return _people; }

    // What the rows and buttons do.
    void setQuery(const QString& text);
    void stagePerson(const User& user);
    void stageChat(const ChatRoom& room);
    void unstagePerson(const QString& userId);
    void unstageChat();
    void cancelStaged();
    [[nodiscard]] QCoro::Task<void> price();
    [[nodiscard]] QCoro::Task<void> confirm();
    [[nodiscard]] QCoro::Task<void> seat(User user);
    [[nodiscard]] QCoro::Task<void> seatEmail(QString address);
    [[nodiscard]] QCoro::Task<void> remove(ChatParticipant participant);
    [[nodiscard]] QCoro::Task<void> loadPlacements();
    [[nodiscard]] QCoro::Task<void> unshare(Json placement);
    [[nodiscard]] QCoro::Task<void> openToRoom();

private:
    void scheduleRebuild();
    void rebuild();
    void follow(const QString& key, const std::function<void()>& watch);
    void clearSearch();
    void showSnack(const QString& text, qint64 durationMs = 4000);
    QWidget* buildTitleRow(const std::optional<ChatRoom>& thread);
    QWidget* buildPendingShare();
    void addResults(QVBoxLayout* column, const ChatRoom& thread);
    void addSeats(QVBoxLayout* column, const ChatRoom& thread);
    void addSharedIn(QVBoxLayout* column);
    QWidget* buildGeneralAccess();
    QList<QWidget*> accessRows(AnchoredMenuController& controller);
    const ThreadSharing& sharing() const;
    RoomAudienceCalls mail() const;
    QList<User> listedPeople(const ChatRoom& thread) const;

    QPointer<StateContainer> _state;
    ThreadShareSheetConfig _config;
    WorkspacePeopleSearch* _people = nullptr;
    QSet<QString> _followed;
    NextTurnCall _rebuildLater{this, [this] { rebuild(); }};

    QString _query;
    QList<User> _stagedPeople;
    std::optional<ChatRoom> _stagedChat;
    std::optional<AccessPreview> _preview;
    std::optional<QString> _previewError;
    bool _pricing = false;
    quint64 _priceRound = 0; // only the newest preview question ends pricing
    bool _sharing = false;
    std::optional<QString> _seatingId;
    std::optional<QList<Json>> _placements;
    std::optional<QString> _placementsError;
    std::optional<QString> _unsharingId;

    QVBoxLayout* _column = nullptr;
    QWidget* _titleRow = nullptr;
    AppSearchField* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QWidget* _access = nullptr;
    AnchoredMenu* _accessMenu = nullptr; // the current build's
    ShareSheetFooter* _footer = nullptr;
    QString _footerKey;
};

// Opens the sharing sheet of a thread over `context` and completes when it closes.
[[nodiscard]] QCoro::Task<void> showShareThreadSheet(QWidget* context, StateContainer& state,
                                                     std::function<QCoro::Task<void>()> onOpenToParent, QString threadId);

} // namespace tolvik
