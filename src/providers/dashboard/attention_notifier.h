#pragma once

#include "models/dashboard/attention_answers.h"
#include "models/dashboard/attention_replies.h"
#include "models/dashboard/needs_you_sections.h"
#include "providers/dashboard/attention_commands.h"
#include "providers/dashboard/attention_reply_sender.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

struct InboxEvent;
template<typename E>
class GatewayCatchUp;

// An answer that left its item in the list: what it did and whether it can be undone.
struct Answered
{
    AnswerId answer = AnswerId::ask;
    std::optional<QString> answerId;
    QString effect;
    bool canUndo = false;
    bool operator==(const Answered&) const = default;
};

// The last failed operation of an item: its sentence and a way to try it again.
struct RowFailure
{
    QString message;
    std::function<void()> retry;
    bool operator==(const RowFailure& other) const { return message == other.message; }
};

struct AttentionListState
{
    QList<AttentionItem> items; // backend order: the first page, then appended pages
    AttentionCounts counts;
    std::optional<QString> nextCursor;
    bool loaded = false; // a page (the local copy or the backend's) has been shown
    std::optional<QString> error; // the last failed list load
    bool loadingMore = false;
    QList<AttentionDoneRecord> done; // newest first, one per item
    // Item id -> what is being sent ("answer:" + the answer's wire name, ...).
    QMap<QString, QString> busy;
    QMap<QString, RowFailure> failed;
    QMap<QString, Answered> answered;
    QMap<QString, QList<CardReply>> replies; // sent from the item's card this run, oldest first

    std::optional<AttentionDoneRecord> doneFor(const QString& itemId) const;
    std::optional<AttentionItem> itemFor(const QString& itemId) const;
    bool operator==(const AttentionListState&) const = default;
};

// The attention endpoints the holder sends its answers to; a scope can replace them.
struct AttentionCalls
{
    std::function<QCoro::Task<AnswerResult>(QString itemId, AnswerId answer, std::optional<QString> actorId,
                                            std::optional<QString> teamId, std::optional<QString> text,
                                            std::optional<Instant> until)>
        answer;
    std::function<QCoro::Task<void>(QString answerId)> undoAnswer;
    std::function<QCoro::Task<void>(QString itemId)> restore;
    std::function<QCoro::Task<void>(QString itemId)> dismiss;
    std::function<QCoro::Task<AttentionPage>(std::optional<QString> cursor)> list;
    // The user's local copy; unset: none kept.
    std::function<QCoro::Task<std::optional<AttentionPage>>(QString userId)> readCache;
    std::function<void(QString userId, AttentionPage page)> writeCache;
    bool operator==(const AttentionCalls&) const { return true; }
};
// By default the backend's "/api/v1/attention" endpoints.
extern const Provider<ValueNotifier<AttentionCalls>> attentionCallsProvider;

// The "Needs you" list's answers: busy marks per item, answers that leave the
// item or put it off applied at once and rolled back on failure.
class AttentionNotifier final : public StateNotifier<AttentionListState>
{
public:
    // Without a user nothing is loaded or kept; with one, the local copy is painted first.
    explicit AttentionNotifier(AttentionCalls calls, std::optional<QString> userId = std::nullopt,
                               AttentionCommandTable commands = {}, AttentionReplySender sender = {});
    ~AttentionNotifier() override;

    // Refreshes at once, then on every gateway opening and "attention.changed" event, at least
    // one second apart, requests during a refresh merged into one more. An event's "settled"
    // items leave at once, their done rows saying who answered.
    void followRealtime(std::function<std::function<void()>(std::function<void(InboxEvent)>)> events,
                        std::function<std::function<void()>(std::function<void()>)> onConnect);

    // The list as loaded.
    void setItems(QList<AttentionItem> items);

    // Loads the first page; true when it was shown. Of refreshes that overlap, only the
    // newest one's page is applied.
    [[nodiscard]] QCoro::Task<bool> refreshList();
    [[nodiscard]] QCoro::Task<void> loadMore();
    // Once the list is built: loads the next page unless a load failed or one runs.
    void loadMoreAfterBuild();
    std::optional<ActionRunner> runnerFor(const AttentionAction& action) const { return actionRunner(action, _commands); }
    // True when the action ran. `editedShown`: the card showed an approval's edited arguments.
    [[nodiscard]] QCoro::Task<bool> runAction(AttentionItem item, AttentionAction action, QString text = {},
                                              bool editedShown = false);
    // Takes the item out at once, undoably.
    [[nodiscard]] QCoro::Task<void> dismiss(AttentionItem item, QString label);
    // A waiting or postponed item open again.
    [[nodiscard]] QCoro::Task<void> bringBack(AttentionItem item);
    // Posts into the item's conversation, shown at once as a pending line; fails with the
    // sender's error (the line then goes).
    [[nodiscard]] QCoro::Task<void> reply(AttentionItem item, QString text);
    // The user replied: the item waits; then the list is refreshed.
    void markReplied(const AttentionItem& item);

    // The backend's result, or none when the item is busy or the answer failed
    // (the failure's sentence is kept in `failed`).
    [[nodiscard]] QCoro::Task<std::optional<AnswerResult>> answer(AttentionItem item, AnswerId answer,
                                                                  std::optional<QString> actorId = std::nullopt,
                                                                  std::optional<QString> teamId = std::nullopt,
                                                                  std::optional<QString> text = std::nullopt,
                                                                  std::optional<Instant> until = std::nullopt);
    // Undoes the item's last answer when it can be undone.
    [[nodiscard]] QCoro::Task<void> undo(QString itemId);

    static QString busyKeyFor(AnswerId answer) { return QStringLiteral("answer:") + answerWireName(answer); }

    // Another account signed in: nothing of the last one stays, and answers
    // still on their way change nothing.
    void resetForAccount(std::optional<QString> userId = std::nullopt);

private:
    // The items an "attention.changed" event's "settled" names, answered on another client or by
    // another person, as done rows saying who answered.
    void settleElsewhere(const Json& data);
    void complete(AttentionListState& next, const AttentionItem& item, const QString& label, bool undoable,
                  std::optional<QString> answerId) const;
    void reopen(AttentionListState& next, const AttentionItem& item, qsizetype position) const;
    void replace(AttentionListState& next, const AttentionItem& from, const AttentionItem& to) const;
    void fail(AttentionListState& next, const QString& itemId, const std::exception& error, std::function<void()> retry);
    // Sets the state and keeps the list's copy.
    void setAndKeep(AttentionListState next);
    void refreshLater();
    QCoro::Task<void> paintCache(QString userId);
    bool changedSince(quint64 generation) const;
    void onDispose() override;

    AttentionCalls _calls;
    std::optional<QString> _userId;
    AttentionCommandTable _commands;
    AttentionReplySender _sender;
    quint64 _generation = 0;
    quint64 _refreshes = 0;      // refreshes started
    quint64 _appliedRefresh = 0; // the newest refresh whose page was applied
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
};

// Whose list the holder keeps: the signed-in user while the dashboard feature is on, none while
// it is off (nothing is read, painted or sent then).
extern const Computed<std::optional<QString>> attentionUserIdProvider;
extern const Provider<AttentionNotifier> attentionProvider;
// The open items the navigation badge counts (the holder's counts). Read from the window's start,
// so the list is loaded and followed before the dashboard is first opened.
extern const Computed<int> attentionOpenCountProvider;

} // namespace tolvik
