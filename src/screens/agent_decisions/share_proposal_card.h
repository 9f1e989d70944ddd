#pragma once

#include "core/chat/share_proposal.h"
#include "models/chat/agents/decision_items.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// The line a decided share proposal reads.
QString shareProposalOutcome(const ShareProposal& proposal, const std::optional<ProposalAudience>& audience,
                             bool never, bool approves);

// An agent's proposal to share work: tick what to share, share with the
// proposed audience or another, decline, or never be asked again; a rule the
// agent remembered offers its undo instead.
class ShareProposalCard : public QWidget
{
public:
    struct Inputs
    {
        QString messageId;
        QString approvalId;
        ShareProposal proposal;
        QString content;
        QList<ApprovalChoice> choices;
        bool armed = true;
    };

    ShareProposalCard(StateContainer& state, Inputs inputs, QWidget* parent = nullptr);
    ~ShareProposalCard() override;

    void setItemTicked(const QString& key, bool ticked);
    void setAboveTicked(const QString& key, bool ticked);
    void setRemember(bool remember);
    // Share with an audience (none: the primary one), the never entry, reject, undo.
    void share(const std::optional<ProposalAudience>& audience, const QString& tag);
    void never();
    void reject();
    std::optional<QString> error() const { return _error; }
    std::optional<QString> busyTag() const { return _busy; }

private:
    void render();
    QCoro::Task<void> decide(QString tag, ApprovalChoice choice, std::optional<Json> answer,
                             std::optional<ProposalAudience> audience);
    const ApprovalChoice* approveChoice() const;
    const ApprovalChoice* rejectChoice() const;
    QList<ProposalAudience> otherAudiences() const;

    StateContainer& _state;
    Inputs _in;
    QSet<QString> _items;
    QSet<QString> _aboveKeys;
    bool _remember = false;
    std::optional<QString> _busy;
    std::optional<QString> _error;
    AliveToken _alive;
    QWidget* _content = nullptr;
};

} // namespace tolvik
