#pragma once

#include "models/embeds/embed.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/keyed_notifier.h"
#include "models/embeds/embed_answers.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class EmbedChanges;
class EmbedsService;
class FailedReadRetry;
class Scheduler;

// Whose embeds a window manages: a team only for an owner or admin of the
// active workspace when that is not the personal one.
struct EmbedsScope
{
    std::optional<QString> teamId;
    std::optional<QString> userId;

    bool isComplete() const { return teamId && userId; }
    bool operator==(const EmbedsScope&) const = default;
};

enum class EmbedAction { archive, update, revoke, rotate, avatar, revokePrevious, reveal };

struct EmbedsState
{
    QList<Embed> embeds; // the backend's order; a new one first
    std::optional<QString> userId;
    std::optional<QString> teamId;
    bool hydrated = false;
    bool loading = false;
    std::optional<QString> error;
    bool creating = false;
    std::optional<QString> createError;
    QMap<QString, QList<EmbedAction>> pending; // only while an action runs
    QMap<QString, QString> failures;
    QSet<QString> unseated; // last write refused while seats were being set up
    QMap<QString, EmbedUsage> usage;
    QMap<QString, QString> usageErrors;
    QMap<QString, EmbedInstructions> instructions;
    QMap<QString, QString> instructionsErrors;

    EmbedsScope scope() const { return {teamId, userId}; }
    const Embed* embed(const QString& id) const;
    bool operator==(const EmbedsState& other) const;
};

// What a delivery of EmbedsNotifier changed, per embed id. The list itself
// (membership, order, loading, hydrated, errors, creating) is told under
// kEmbedsListKey, so a card can follow its own embed alone.
namespace EmbedChange {
enum : ChangeFields {
    embed = 1u << 0,
    pending = 1u << 1,
    failure = 1u << 2, // the failure text or the unseated mark
    usage = 1u << 3,   // the usage or its error
    instructions = 1u << 4, // the instructions or their error
    list = 1u << 5,
};
} // namespace EmbedChange
inline const QString kEmbedsListKey = QStringLiteral("*list");

// The ids and fields that differ between two states of one scope.
KeyChanges embedsStateChanges(const EmbedsState& before, const EmbedsState& after);

struct EmbedPreview
{
    Json changed = Json::object();
    std::optional<QString> error;
};

struct EmbedInstructionsSave
{
    std::optional<QString> error;
    bool saved = false;
    bool stale = false; // changed elsewhere; the newer page is loaded
};

// The embeds of one window's workspace, changed optimistically: an edit shows
// at once and is taken back field by field when refused. Answers that come
// back after the scope changed are dropped. Operations never throw. With `retries`, a list read
// that failed in a way that may pass is made again by itself while shown; `onReconnect` makes it
// again after a reconnect.
class EmbedsNotifier final : public KeyedStateNotifier<EmbedsState>
{
public:
    explicit EmbedsNotifier(EmbedsService& service, Scheduler* retries = nullptr, GatewayConnectHook onReconnect = {});
    ~EmbedsNotifier() override;

    // A new scope replaces the whole state; a complete one is then hydrated.
    void switchScope(std::optional<QString> userId, std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<void> hydrate();
    // Reloads the list; one at a time per scope, a second caller waits for the
    // running one. (refresh() is the holder base's own hook.)
    [[nodiscard]] QCoro::Task<void> refreshList();
    [[nodiscard]] QCoro::Task<std::optional<Embed>> create(QString name);
    [[nodiscard]] QCoro::Task<bool> archive(QString embedId);
    // False without a request for an empty change set or an unknown embed.
    [[nodiscard]] QCoro::Task<bool> update(QString embedId, EmbedChanges changes);
    [[nodiscard]] QCoro::Task<EmbedPreview> previewUpdate(QString embedId, EmbedChanges changes);
    [[nodiscard]] QCoro::Task<bool> setAvatar(QString embedId, QByteArray bytes, QString fileName);
    [[nodiscard]] QCoro::Task<std::optional<qint64>> revokeSessions(QString embedId);
    [[nodiscard]] QCoro::Task<bool> rotateSecret(QString embedId, bool immediately);
    [[nodiscard]] QCoro::Task<bool> revokePreviousSecret(QString embedId);
    // The secret for the caller alone: never in the state, a cache or a failure text.
    [[nodiscard]] QCoro::Task<std::optional<QString>> revealSecret(QString embedId);
    [[nodiscard]] QCoro::Task<void> loadUsage(QString embedId);
    [[nodiscard]] QCoro::Task<void> loadInstructions(QString embedId);
    [[nodiscard]] QCoro::Task<EmbedInstructionsSave> saveInstructions(QString embedId, QString content);
    EmbedsState dismissFailure(const QString& embedId);
    void clearFailures();

protected:
    void onDispose() override;

private:
    // The next state, told per id; nothing is delivered when nothing differs.
    template <typename F>
    void change(F&& fn)
    {
        EmbedsState next = fn(state());
        const KeyChanges changes = embedsStateChanges(state(), next);
        if (!changes.isEmpty())
            setState(std::move(next), changes);
    }

    struct Captured
    {
        EmbedsScope scope;
        quint64 generation = 0;
    };
    struct RefreshRun;
    using EmbedTransform = std::function<Embed(const Embed&)>;

    Captured capture() const;
    bool stillIn(const Captured& captured) const;
    [[nodiscard]] QCoro::Task<void> runRefresh(Captured captured, std::shared_ptr<RefreshRun> run);
    void commit(const Captured& captured, QList<Embed> embeds);
    void onEmbed(const Captured& captured, const QString& embedId, const EmbedTransform& transform);
    void commitInstructions(const Captured& captured, const QString& embedId, const EmbedInstructions& page);
    void startAction(const QString& embedId, EmbedAction action);
    void endAction(const QString& embedId, EmbedAction action);
    template <typename R>
    [[nodiscard]] QCoro::Task<std::optional<R>> write(QString embedId, EmbedAction action,
                                                      std::function<QCoro::Task<R>()> call,
                                                      std::function<Embed(const R&)> embedOf,
                                                      EmbedTransform optimistic, EmbedTransform rollback);

    EmbedsService& _service;
    quint64 _generation = 0;
    QHash<QString, int> _inFlight;
    QHash<QString, std::shared_ptr<RefreshRun>> _refreshing;
    std::unique_ptr<FailedReadRetry> _retry;
    std::function<void()> _stopReconnects;
};

extern const Computed<EmbedsScope> embedsScopeProvider;
// One per window, following embedsScopeProvider.
extern const Provider<EmbedsNotifier> embedsProvider;
// Whether the settings list the embeds section: only for a complete scope,
// where the embeds feature is released or the workspace already has embeds.
extern const Computed<bool> embedsSectionVisibleProvider;

} // namespace tolvik
