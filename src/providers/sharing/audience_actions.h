#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share.h"
#include "models/sharing/share_sources.h"
#include "models/sharing/share_summary.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// Items above a resource that the audience just shared with could also reach.
struct AccessAboveOffer
{
    QList<AboveItem> items;
    QString name;
    Share share;
    AccessTarget target;

    bool operator==(const AccessAboveOffer&) const = default;
};

// Holds at most one offer; drops it when the signed-in user changes.
class AccessAboveOfferNotifier final : public StateNotifier<std::optional<AccessAboveOffer>>
{
public:
    explicit AccessAboveOfferNotifier(StateContainer& container);
    void offer(AccessAboveOffer offer) { setState(std::move(offer)); }
    void take() { setState(std::nullopt); }
};
extern const Provider<AccessAboveOfferNotifier> accessAboveOfferProvider;

// Undoes a change; answers the refusal's text, or none when it worked.
using AudienceUndo = std::function<QCoro::Task<std::optional<QString>>()>;

// What the audience menu shows the user; the widget side fills these in.
struct AudienceMessenger
{
    std::function<void(const QString& text, AudienceUndo undo)> undo;     // "Undo" for 10 s
    std::function<void(const QString& text, std::function<void()> retry)> failed; // "Retry"
    std::function<QCoro::Task<bool>(QString title, QString message)> confirmOnlyMe;
};

// The audience menu's changes of one item: optimistic summaries, the grants
// through the item's ShareNotifier, undo and retry, and the work-above offer.
// One change at a time. Undo steps act for the user who made the change and
// do nothing once someone else is signed in.
class AudienceActions : public QObject
{
    Q_OBJECT

public:
    AudienceActions(StateContainer& container, AccessTarget target, AudienceMessenger messenger,
                    std::function<void()> onOffer = {}, QObject* parent = nullptr);

    // The candidate whose change runs.
    const std::optional<QString>& busyId() const { return _busyId; }
    [[nodiscard]] QCoro::Task<void> toggle(AccessCandidate candidate);
    [[nodiscard]] QCoro::Task<void> onlyMe();

    // The permission a new audience gets: the viewer's view or comment, else edit.
    static SharePermission grantedPermission(const ShareSummary& summary);
    // The word of an audience's level among the item's options.
    static QString levelWord(ResourceType type, SharePermission permission);

Q_SIGNALS:
    void busyChanged();

private:
    std::optional<ShareSummary> summary() const;
    [[nodiscard]] QCoro::Task<void> share(AccessCandidate candidate, QString teamId, TeamScope scope,
                                          ShareSummary summary);
    [[nodiscard]] QCoro::Task<void> unshare(AccessCandidate candidate, QString teamId, TeamScope scope,
                                            ShareAudience audience);
    [[nodiscard]] QCoro::Task<void> clear(ShareSummary summary);
    void refreshSummary();
    void setBusy(std::optional<QString> id);

    QPointer<StateContainer> _container;
    AccessTarget _target;
    AudienceMessenger _messenger;
    std::function<void()> _onOffer;
    std::optional<QString> _busyId;
};

} // namespace tolvik
