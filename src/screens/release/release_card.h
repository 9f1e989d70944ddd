#pragma once

#include "models/chat/threads/thread_reply_summary.h"
#include "models/release/release_card.h"
#include "models/release/release_gates.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/release/release_review_card.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class ReleaseGateSource;
class StateContainer;

struct ReleaseCardInputs
{
    ReleaseCardData card;
    bool isThreadAnchor = false; // the card heads the thread being viewed
    std::optional<ThreadReplySummary> replySummary; // none: the card's own
    std::function<void()> onOpenTask;               // given when the card names a task
    std::function<void()> onOpenThread;
};

// What the card reads from around it.
struct ReleaseCardHost
{
    // The window's container; the task page's release state is seeded there. None: no seeding.
    StateContainer* state = nullptr;
    // Opens "task:<id>" targets and outside links (the app's tapped-link handler).
    ReleaseLinkOpener openLink;
    // None: the installed one, if any.
    std::shared_ptr<ReleaseGateSource> gates;
};

// A button of the card's row: a gate command, or the stop's action link.
struct ReleaseCardAction
{
    QString label;
    bool primary = false;
    std::optional<ReleaseGateCommand> command;
    QString url; // the stop action's, when there is no command
    bool operator==(const ReleaseCardAction&) const = default;
};

// The gate buttons; without any, the stop's action as one primary button.
QList<ReleaseCardAction> releaseCardActions(const ReleaseCardData& card, const QList<ReleaseGateButton>& gates);
// The thread row of a release, without its trailing buttons.
ThreadRowInputs releaseCardRowInputs(const ReleaseCardInputs& inputs);

// One release as a thread row: ring over its stages, status chip, stage
// counts, the next or failed stage and the gate buttons the user may press.
// It hands every card it shows to the task page's release state.
class ReleaseCard : public QWidget
{
public:
    static constexpr int kMaxWidth = 780;

    ReleaseCard(ReleaseCardInputs inputs, ReleaseCardHost host, QWidget* parent = nullptr);
    ~ReleaseCard() override;

    // A rebuild with a new card; a card equal in value seeds nothing.
    void setCard(const ReleaseCardData& card);
    const ReleaseCardInputs& inputs() const { return _inputs; }
    const QList<ReleaseCardAction>& actions() const { return _actions; }
    bool gatesRequested() const { return _gatesRequested; }

private:
    void rebuild();
    QList<ReleaseGateButton> gateButtons();
    void press(const ReleaseCardAction& action);
    void seedLater();
    std::shared_ptr<ReleaseGateSource> gateSource() const;

    ReleaseCardInputs _inputs;
    ReleaseCardHost _host;
    QList<ReleaseCardAction> _actions;
    bool _gatesRequested = false;
    std::function<void()> _unsubscribe;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
};

} // namespace tolvik
