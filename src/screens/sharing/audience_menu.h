#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "models/sharing/share_summary.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;
class AudienceActions;
class StateContainer;

// Who can open an item, switched team by team: the item's team and groups
// with their level words, "Only me" and the way to the full access view. A
// change shows at once, offers "Undo" and rolls back with "Retry". Its
// trigger is built by the caller; before a summary is known the trigger gets
// a handle that opens nothing.
class AudienceMenu : public QWidget
{
    Q_OBJECT

public:
    using TriggerBuilder = std::function<QWidget*(AnchoredMenuController&)>;
    // None: the item's team candidates (itemTeamCandidatesProvider).
    using Candidates = std::function<QList<AccessCandidate>()>;

    // `onMore` opens the full access view; `onOffer` runs after a share that
    // found items above (the offer is in accessAboveOfferProvider).
    AudienceMenu(StateContainer& state, AccessTarget target, TriggerBuilder trigger, std::function<void()> onMore,
                 std::function<void()> onOffer = {}, Candidates candidates = {}, QWidget* parent = nullptr);
    ~AudienceMenu() override;

    // The menu, none while no summary is known.
    AnchoredMenu* menu() const;
    QWidget* trigger() const { return _trigger; }
    AudienceActions* actions() const { return _actions; }
    // The rows of the open menu, built now.
    QList<QWidget*> buildRows(AnchoredMenuController& controller);

private:
    void follow(const std::optional<ShareSummary>& summary);
    QWidget* audienceRow(const AccessCandidate& candidate, const ShareSummary& summary, bool mayEdit);

    QPointer<StateContainer> _state;
    AccessTarget _target;
    TriggerBuilder _triggerBuilder;
    std::function<void()> _onMore;
    Candidates _candidates;
    AudienceActions* _actions = nullptr;
    QPointer<AnchoredMenu> _menu;
    QPointer<QWidget> _trigger;
    bool _hasSummary = false;
};

} // namespace tolvik
