#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share.h"
#include "models/sharing/share_sources.h"
#include "models/sharing/share_summary.h"
#include "widgets/access/add_access_step.h"
#include "widgets/common/undo_snack_bar.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ShareNotifier;
class StateContainer;

// The access panel's mode: who has access, the add step, or who has access
// with the work-above step under the added banner.
enum class AccessPanelStep { Card, Add, Above };

// The principal most recently given access from the panel.
struct AccessAdded
{
    QString name;
    QString rowId;
    Share share;

    bool operator==(const AccessAdded&) const = default;
};

// What the panel shows, derived afresh from the share holders and the
// user's teams on every change.
struct AccessPanelDerived
{
    std::optional<ShareSummary> summary;
    bool loading = true;
    bool loaded = false;
    std::optional<QString> loadError;
    LinkShareState link;
    std::optional<QString> myUserId;
    std::optional<QString> ownerId;
    QString ownerName;
    bool mayManage = false;
    bool mayShare = false;
    SharePermission held = SharePermission::View;
    QList<AccessLevelOption> options;
    std::optional<QString> itemTeamId;
    QList<ShareRow> rows;
    QSet<QString> takenIds;
    QList<AccessCandidate> suggestions;
    // The workspace's embeds (offered to documents) could not be read and none are known.
    std::optional<QString> embedsError;
};

// What the access panel remembers while it is shown, and every write it
// makes. Writes run under keys so one control never runs twice at once;
// each continuation checks the panel is still shown (close() ends that).
class AccessPanelState : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<void>()>;

    // `notice` shows a snack bar line.
    AccessPanelState(StateContainer& container, AccessTarget target, std::function<void(const QString&)> notice,
                     QObject* parent = nullptr);

    const AccessTarget& target() const { return _target; }
    AccessPanelStep step() const { return _step; }
    void setStep(AccessPanelStep step);
    const std::optional<AccessAdded>& added() const { return _added; }
    const QList<AboveItem>& above() const { return _above; }
    const QSet<QString>& aboveDone() const { return _aboveDone; }
    bool sharePlan() const { return _sharePlan; }
    void setSharePlan(bool on);
    bool isBusy(const QString& key) const { return _busy.contains(key); }
    std::optional<QString> error(const QString& key) const;
    bool isShown() const { return _shown; }
    // The panel went away: later answers change nothing here.
    void close();

    // The target's summary as last read; none until known.
    std::optional<ShareSummary> summary() const;
    bool offersEmbeds() const;
    std::optional<QString> itemTeamId() const;
    // The item's team id unless it is the personal space.
    std::optional<QString> rosterTeamId() const;

    // Everything the panel draws from, read now.
    AccessPanelDerived derive() const;
    // The guests among the team's loaded members; empty for the personal
    // space, an absent id or members not loaded yet.
    QSet<QString> workspaceGuests(const std::optional<QString>& teamId) const;
    // Keeps the team's agent candidates loaded (documents only) while the
    // add step is open; none stops watching.
    void watchEmbeds(const std::optional<QString>& teamId);
    // Reads the item's workspace embeds again (Retry on their failure).
    void retryEmbeds();

    // Takes over the audience menu's offer for this target, if any.
    void takeOffer();
    // Runs `action` under `key` unless that key is busy; keeps its failure text.
    [[nodiscard]] QCoro::Task<void> run(QString key, Action action);
    // Gives the candidate access; failures pass on.
    [[nodiscard]] QCoro::Task<void> pick(AccessCandidate candidate, QList<AccessLevelOption> options);
    // A quick chip: a pick under "quick:<id>", its failure kept under "quick".
    [[nodiscard]] QCoro::Task<void> quickPick(AccessCandidate candidate, QList<AccessLevelOption> options);
    [[nodiscard]] QCoro::Task<void> changeLevel(QString rowId, QString shareId, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> remove(QString rowId, QString shareId);
    [[nodiscard]] QCoro::Task<void> setLink(bool enabled, std::optional<AccessLevel> level = std::nullopt);
    [[nodiscard]] QCoro::Task<void> undoAdded(AccessAdded added);
    // Fails with the step's message when some items could not be shared.
    [[nodiscard]] QCoro::Task<void> shareAbove(AccessAdded added, QList<AboveItem> items);
    [[nodiscard]] QCoro::Task<QList<AccessCandidate>> search(QString query);

    // Posting in chats: the undo bar that offers taking a post back.
    using UndoNotice = std::function<void(const QString& text, UndoStep undo)>;
    void setUndoNotice(UndoNotice notice) { _undoNotice = std::move(notice); }
    // Posts the item in the chat with a fresh message id; failures pass on.
    // Its undo deletes the message, then the grant, for the same account only.
    [[nodiscard]] QCoro::Task<void> shareInChat(AccessChat chat);

    // The target type a pick grants to: embed, email, user or team.
    static TargetType pickTargetType(const AccessCandidate& candidate);

Q_SIGNALS:
    void changed();

private:
    ShareNotifier& holder() const;
    QMetaObject::Connection _embedWatch;
    QMetaObject::Connection _embedFailureWatch;

    QPointer<StateContainer> _container;
    AccessTarget _target;
    std::function<void(const QString&)> _notice;
    UndoNotice _undoNotice;
    AccessPanelStep _step = AccessPanelStep::Card;
    std::optional<AccessAdded> _added;
    QList<AboveItem> _above;
    QSet<QString> _aboveDone;
    bool _sharePlan = false;
    QSet<QString> _busy;
    QMap<QString, QString> _errors;
    bool _shown = true;
};

} // namespace tolvik
