#include "screens/agent_decisions/share_proposal_card.h"

#include "core/theme/theme_controller.h"
#include "providers/agent_turns/approval_answers.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "widgets/chat/transcript/chat_card_frame.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/plain_text_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QLabel* shareCardText(const QString& text, const QColor& ink, int pixelSize, QWidget* parent)
{
    return plainTextLabel(text, ink, pixelSize, false, parent);
}

// A check row: at least 44 high, a small box and a one-line caption.
ChoiceRow* shareCardCheck(const QString& name, const QString& label, bool value, bool enabled,
                          std::function<void(bool)> onChange, QWidget* parent)
{
    ChoiceRow::Inputs in;
    in.label = label;
    in.selected = value;
    in.multiSelect = true;
    in.tapOffered = enabled;
    auto* row = new ChoiceRow(in, parent);
    QObject::connect(row, &AppInteraction::tapped, row, [onChange, value] { onChange(!value); });
    row->setObjectName(name);
    row->setMinimumHeight(44);
    return row;
}

QStringList shareCardInOrder(const QList<ProposalThing>& things, const QSet<QString>& ticked)
{
    QStringList keys;
    for (const ProposalThing& thing : things) {
        if (ticked.contains(thing.key))
            keys.append(thing.key);
    }
    return keys;
}

} // namespace

QString shareProposalOutcome(const ShareProposal& proposal, const std::optional<ProposalAudience>& audience,
                             bool never, bool approves)
{
    if (!approves)
        return proposal.moment == ShareMoment::roomOpen ? QStringLiteral("Kept to this room") : QStringLiteral("Not shared");
    if (proposal.moment == ShareMoment::remembered)
        return QStringLiteral("Undone");
    if (never)
        return QStringLiteral("Won't ask about this again");
    if (proposal.moment == ShareMoment::roomOpen)
        return QStringLiteral("Opened to the workspace");
    if (!audience)
        return QStringLiteral("Shared");
    return QStringLiteral("Shared with ") + audience->inSentence();
}

ShareProposalCard::ShareProposalCard(StateContainer& state, Inputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("share-proposal:") + _in.approvalId);
    for (const ProposalThing& item : _in.proposal.items)
        _items.insert(item.key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    render();
}

ShareProposalCard::~ShareProposalCard()
{
    _alive.invalidate();
}

const ApprovalChoice* ShareProposalCard::approveChoice() const
{
    for (const ApprovalChoice& choice : _in.choices) {
        if (!choice.isReject)
            return &choice;
    }
    return nullptr;
}

const ApprovalChoice* ShareProposalCard::rejectChoice() const
{
    for (const ApprovalChoice& choice : _in.choices) {
        if (choice.isReject)
            return &choice;
    }
    return nullptr;
}

QList<ProposalAudience> ShareProposalCard::otherAudiences() const
{
    const std::optional<ProposalAudience> primary = _in.proposal.primaryAudience();
    QList<ProposalAudience> others;
    for (const ProposalAudience& audience : _in.proposal.audiences) {
        if (!primary || !(audience == *primary))
            others.append(audience);
    }
    return others;
}

void ShareProposalCard::setItemTicked(const QString& key, bool ticked)
{
    if (_busy)
        return;
    if (ticked)
        _items.insert(key);
    else
        _items.remove(key);
    render();
}

void ShareProposalCard::setAboveTicked(const QString& key, bool ticked)
{
    if (_busy)
        return;
    if (ticked)
        _aboveKeys.insert(key);
    else
        _aboveKeys.remove(key);
    render();
}

void ShareProposalCard::setRemember(bool remember)
{
    if (_busy)
        return;
    _remember = remember;
    render();
}

void ShareProposalCard::share(const std::optional<ProposalAudience>& audience, const QString& tag)
{
    const ApprovalChoice* choice = approveChoice();
    if (!choice)
        return;
    std::optional<Json> answer;
    if (_in.proposal.moment != ShareMoment::remembered) {
        answer = shareAnswer(shareCardInOrder(_in.proposal.above, _aboveKeys),
                             audience ? std::optional<QString>(audience->key) : std::nullopt,
                             shareCardInOrder(_in.proposal.items, _items), _remember);
    }
    spawn(decide(tag, *choice, std::move(answer), audience), "share proposal decide");
}

void ShareProposalCard::never()
{
    if (const ApprovalChoice* choice = approveChoice()) {
        Json answer = Json::object();
        answer["choice"] = "never";
        spawn(decide(QStringLiteral("menu:never"), *choice, std::move(answer), std::nullopt), "share proposal never");
    }
}

void ShareProposalCard::reject()
{
    if (const ApprovalChoice* choice = rejectChoice())
        spawn(decide(QStringLiteral("reject"), *choice, std::nullopt, std::nullopt), "share proposal reject");
}

QCoro::Task<void> ShareProposalCard::decide(QString tag, ApprovalChoice choice, std::optional<Json> answer,
                                            std::optional<ProposalAudience> audience)
{
    if (_busy || !_in.armed)
        co_return;
    _busy = tag;
    _error.reset();
    render();
    const AliveGuard alive = _alive.guard();
    const ApprovalCalls calls = resolvedApprovalCalls(_state);
    QPointer<ApprovalDecisionsNotifier> decisions(&_state.read(approvalDecisionsProvider));
    const QString messageId = _in.messageId;
    const QString approvalId = _in.approvalId;
    const ShareProposal proposal = _in.proposal;
    const bool never = answer && answer->value("choice", std::string()) == "never";
    std::optional<Json> edited;
    if (answer) {
        edited = Json::object();
        (*edited)["answer"] = *answer;
    }
    std::exception_ptr failure;
    try {
        // Two statements: GCC 12 mishandles a co_await in each arm of a conditional.
        Json reply;
        if (choice.isReject)
            reply = co_await calls.reject(approvalId);
        else
            reply = co_await calls.approve(approvalId, std::move(edited), false);
        if (JsonRead::boolean(reply, "success") == false)
            throw std::runtime_error(std::string("Approval failed"));
        ApprovalOutcome outcome = approvalOutcomeFrom(choice.isReject, reply);
        if (!outcome.failed)
            outcome = ApprovalOutcome{shareProposalOutcome(proposal, audience, never, !choice.isReject), std::nullopt, false};
        settleApproval(calls, decisions, messageId, approvalId, outcome, !choice.isReject);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && approvalIsSpent(approvalFailureText(failure))) {
        settleApproval(calls, decisions, messageId, approvalId, ApprovalOutcome::alreadyHandled(), false);
        failure = nullptr;
    }
    if (!alive)
        co_return;
    if (failure)
        _error = choice.isReject ? QString::fromLatin1("Couldn't skip this. Try again.")
                                 : QString::fromLatin1("Couldn't approve this. Try again.");
    _busy.reset();
    render();
}

void ShareProposalCard::render()
{
    if (_content) {
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    const AppTokens& t = currentTokens();
    const bool inFlight = _busy.has_value();
    const ApprovalChoice* approve = approveChoice();
    const ApprovalChoice* decline = rejectChoice();
    auto* frame = new ChatCardFrame({}, 8);
    _content = frame;
    layout()->addWidget(frame);
    frame->setVisible(true);

    if (_in.proposal.moment == ShareMoment::remembered) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(shareCardText(QStringLiteral("\u2713"), t.colors.success, 13, row), 0, Qt::AlignTop);
        line->addWidget(shareCardText(_in.proposal.text, t.color(ColorRole::TextPrimary), 12, row), 1);
        if (approve) {
            auto* undo = new AppButton(approve->label, row);
            undo->setObjectName(QStringLiteral("share-proposal-undo"));
            undo->setVariant(AppButtonVariant::ghost);
            undo->setSize(AppButtonSize::sm);
            undo->setLoading(_busy == QLatin1String("undo"));
            undo->setInteractionEnabled(!inFlight);
            connect(undo, &AppInteraction::tapped, this, [this] { share(std::nullopt, QStringLiteral("undo")); });
            line->addWidget(undo);
        }
        frame->addChild(row);
    } else {
        const QString body = unsaid(_in.content, _in.proposal.text);
        if (!body.isEmpty())
            frame->addChild(shareCardText(body, t.color(ColorRole::TextPrimary), 14, nullptr));
        for (const ProposalThing& thing : _in.proposal.items) {
            const QString key = thing.key;
            frame->addChild(shareCardCheck(QStringLiteral("share-proposal-item-") + key, thing.label, _items.contains(key),
                                           !inFlight, [this, key](bool on) { setItemTicked(key, on); }, nullptr));
        }
        if (!_in.proposal.above.isEmpty()) {
            QLabel* above = shareCardText(QStringLiteral("Also the work it belongs to"), t.color(ColorRole::TextSecondary), 11,
                                          nullptr);
            above->setWordWrap(false);
            frame->addChild(above);
            for (const ProposalThing& thing : _in.proposal.above) {
                const QString key = thing.key;
                frame->addChild(shareCardCheck(QStringLiteral("share-proposal-above-") + key, thing.label,
                                               _aboveKeys.contains(key), !inFlight,
                                               [this, key](bool on) { setAboveTicked(key, on); }, nullptr));
            }
        }
        if (_in.proposal.pointsLabel)
            frame->addChild(shareCardText(QStringLiteral("\u2139 ") + *_in.proposal.pointsLabel,
                                          t.color(ColorRole::TextSecondary), 12, nullptr));
        const bool nothingTicked = !_in.proposal.items.isEmpty() && _items.isEmpty();
        auto* buttons = new WrapRow(8);
        if (approve) {
            auto* primary = new AppButton(approve->label, buttons);
            primary->setObjectName(QStringLiteral("share-proposal-share"));
            primary->setVariant(AppButtonVariant::primary);
            primary->setSize(AppButtonSize::sm);
            primary->setLoading(_busy == QLatin1String("primary"));
            primary->setInteractionEnabled(!inFlight && _in.armed && !nothingTicked);
            connect(primary, &AppInteraction::tapped, this,
                    [this] { share(_in.proposal.primaryAudience(), QStringLiteral("primary")); });
            buttons->add(primary);
            const QList<ProposalAudience> others = otherAudiences();
            if (!others.isEmpty() || _in.proposal.neverLabel) {
                const bool loading = _busy && _busy->startsWith(QLatin1String("menu:"));
                const QString triggerLabel = others.isEmpty() ? QStringLiteral("More") : QStringLiteral("Someone else");
                auto* menu = new AnchoredMenu(
                    [triggerLabel, loading, inFlight](AnchoredMenuController& controller) -> QWidget* {
                        auto* trigger = new AppButton(triggerLabel);
                        trigger->setObjectName(QStringLiteral("share-proposal-more"));
                        trigger->setVariant(AppButtonVariant::outline);
                        trigger->setSize(AppButtonSize::sm);
                        trigger->setLoading(loading);
                        QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller, inFlight] {
                            if (!inFlight)
                                controller.toggle();
                        });
                        return trigger;
                    },
                    [this, others, nothingTicked](AnchoredMenuController& controller) {
                        QList<QWidget*> rows;
                        for (const ProposalAudience& audience : others) {
                            auto* row = new MenuRow(QStringLiteral("Share with ") + audience.inSentence());
                            row->setObjectName(QStringLiteral("share-proposal-audience-") + audience.key);
                            row->setRowEnabled(!nothingTicked);
                            QObject::connect(row, &AppInteraction::tapped, this, [this, &controller, audience] {
                                controller.close();
                                share(audience, QStringLiteral("menu:") + audience.key);
                            });
                            rows.append(row);
                        }
                        if (_in.proposal.neverLabel) {
                            if (!rows.isEmpty())
                                rows.append(new MenuSeparator);
                            auto* row = new MenuRow(*_in.proposal.neverLabel);
                            row->setObjectName(QStringLiteral("share-proposal-never"));
                            QObject::connect(row, &AppInteraction::tapped, this, [this, &controller] {
                                controller.close();
                                never();
                            });
                            rows.append(row);
                        }
                        return rows;
                    },
                    AnchoredMenuOptions{MenuSide::bottom, MenuAlign::start, 208}, buttons);
                buttons->add(menu);
            }
        }
        if (decline) {
            auto* no = new AppButton(decline->label, buttons);
            no->setObjectName(QStringLiteral("share-proposal-reject"));
            no->setVariant(AppButtonVariant::ghost);
            no->setSize(AppButtonSize::sm);
            no->setLoading(_busy == QLatin1String("reject"));
            no->setInteractionEnabled(!inFlight && _in.armed);
            connect(no, &AppInteraction::tapped, this, [this] { reject(); });
            buttons->add(no);
        }
        frame->addChild(buttons);
        if (_in.proposal.rememberLabel) {
            frame->addChild(shareCardCheck(QStringLiteral("share-proposal-remember"), *_in.proposal.rememberLabel,
                                           _remember, !inFlight, [this](bool on) { setRemember(on); }, nullptr));
        }
    }
    if (_error) {
        QLabel* error = shareCardText(*_error, t.color(ColorRole::Error), 12, nullptr);
        error->setObjectName(QStringLiteral("share-proposal-error"));
        frame->addChild(error);
    }
}

} // namespace tolvik
