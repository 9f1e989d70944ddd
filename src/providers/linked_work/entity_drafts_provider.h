#pragma once

#include "models/linked_work/entity_draft.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class EntityDraftService;
class StateContainer;

// The actions that take the one action slot of an entity's drafts.
enum class EntityDraftAction { publish, discard, restore };

struct EntityDraftsState
{
    QList<EntityDraft> drafts; // as the backend lists them; a restored draft goes last
    bool loaded = false;       // false until the first local copy or load answer
    std::optional<QString> selectedDraftId;
    bool showingLive = false; // the user looks at the live entity although a draft exists
    std::optional<EntityDraftAction> pending;
    std::optional<QStringList> conflictFields; // after a "draft_conflict" refusal
    std::optional<QString> error;              // the last failed action's sentence
    QStringList unsentDraftIds; // drafts holding edits the backend did not take; filing resends them

    // The selected draft, else the last one listed; none without drafts.
    std::optional<EntityDraft> current() const;
    // None while the live entity is shown.
    std::optional<EntityDraft> active() const;
    bool isUnsent(const QString& draftId) const { return unsentDraftIds.contains(draftId); }

    bool operator==(const EntityDraftsState&) const = default;
};

// The drafts endpoints and the local copy as the holder calls them: `over(service)` in the app,
// fakes in tests.
struct EntityDraftCalls
{
    std::function<QCoro::Task<QList<EntityDraft>>(QString entityId)> list;
    std::function<QCoro::Task<EntityDraft>(QString draftId, Json fields)> update;
    std::function<QCoro::Task<EntityDraft>(QString draftId)> discard;
    std::function<QCoro::Task<EntityDraft>(QString draftId)> restore;
    std::function<QCoro::Task<EntityDraft>(QString draftId, std::optional<QString> fingerprint)> publish;
    std::function<QCoro::Task<std::optional<QList<EntityDraft>>>(QString userId, QString entityId)> readCache;
    std::function<QCoro::Task<void>(QString userId, QString entityId, QList<EntityDraft> drafts)> writeCache;

    static EntityDraftCalls over(EntityDraftService& service);
};

struct EntityDraftsDeps
{
    QString entityId;                        // "TASK_" or "DOC_" + the id
    std::optional<EntityDraftCalls> calls;   // none: signed out, every call is refused
    std::optional<QString> userId;           // none: drafts off or signed out; nothing is loaded
    std::optional<QString> initialSelection; // the focus entry for the entity
    // Subscribes to "entity_drafts.changed" events (their data); answers the remover. Empty: none.
    std::function<std::function<void()>(std::function<void(const Json& data)>)> draftSignals;
    // Registers a hook run after every gateway reconnect; answers its remover. Empty: none.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
};

// The drafts of one entity for the screens that show it: which exist, which is shown, the live
// view, the action under way and what went wrong. Edits show at once; their writes are ordered per
// draft, and one that fails stays shown, marked unsent, until filing resends it.
class EntityDraftsNotifier final : public StateNotifier<EntityDraftsState>
{
public:
    static constexpr const char* kUnreachable = "Couldn't reach the server.";
    static constexpr const char* kDraftChanged =
        "The draft changed since you opened it. Review the latest version, then file it.";

    explicit EntityDraftsNotifier(EntityDraftsDeps deps);
    ~EntityDraftsNotifier() override;

    const QString& entityId() const { return _deps.entityId; }

    // The local copy the first time, then the backend's list; failures are silent.
    [[nodiscard]] QCoro::Task<void> load();
    // Kept for the pages that ask for a fresh read.
    [[nodiscard]] QCoro::Task<void> reload() { return load(); }
    // Reloads on "entity_drafts.changed" for this entity and after every reconnect.
    void listen();
    // Shows `fields` (wire form) at once and sends them; true when the backend took them. A draft
    // not listed is sent directly and the state is left alone.
    [[nodiscard]] QCoro::Task<bool> edit(QString draftId, Json fields);
    EntityDraftsState focus(const QString& draftId);
    EntityDraftsState showLive(bool live);
    // The discarded draft as it was shown; none when refused or failed.
    [[nodiscard]] QCoro::Task<std::optional<EntityDraft>> discard(QString draftId);
    [[nodiscard]] QCoro::Task<bool> restore(QString draftId);
    // Resends unsent edits, waits for edits in flight, then files with the fingerprint of the
    // backend's last answer; true when filed.
    [[nodiscard]] QCoro::Task<bool> publish(QString draftId);

protected:
    void onDispose() override;

private:
    struct Writes;
    [[nodiscard]] QCoro::Task<bool> runAction(EntityDraftAction action, std::function<QCoro::Task<void>()> work);
    [[nodiscard]] QCoro::Task<void> fileDraft(QString draftId);
    void settle(const QString& draftId, qint64 seq);
    void showWrites(const QString& draftId);
    void removeDraft(const QString& draftId);
    void markUnsent();
    void persist();

    EntityDraftsDeps _deps;
    bool _cacheRead = false;
    std::map<QString, std::unique_ptr<Writes>> _writes;
    std::function<void()> _signalsRemover;
    std::function<void()> _reconnectRemover;
};

// Entity id -> draft id: a drafts holder of that entity, existing or made later, shows the draft.
using EntityDraftFocus = QMap<QString, QString>;
extern const Provider<ValueNotifier<EntityDraftFocus>> entityDraftFocusProvider;

// One holder per entity id, dropped when nobody listens; loads when made, with the entityDrafts
// feature allowed and someone signed in.
extern const FamilyProvider<EntityDraftsNotifier, QString> entityDraftsProvider;

// Stores a draft's changes with the window's account, outside any holder (a change sent while its
// page is taken down). False on any failure.
[[nodiscard]] QCoro::Task<bool> updateEntityDraftIn(QPointer<StateContainer> container, QString draftId, Json changes);

} // namespace tolvik
