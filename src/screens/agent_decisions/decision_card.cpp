#include "screens/agent_decisions/decision_card.h"

#include "core/chat/share_proposal.h"
#include "core/theme/theme_controller.h"
#include "models/chat/agents/plan_preview.h"
#include "providers/agent_turns/approval_answers.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/linked_work/question_card_drafts.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "widgets/chat/agents/approval_card.h"
#include "widgets/agent_decisions/decision_results.h"
#include "screens/agent_decisions/share_proposal_card.h"
#include "widgets/chat/transcript/chat_card_frame.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/text/plain_text_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <vector>

namespace tolvik {
namespace {

QLabel* decisionCardText(const QString& text, const QColor& ink, int pixelSize, QWidget* parent)
{
    return plainTextLabel(text, ink, pixelSize, false, parent);
}

const ApprovalChoice* decisionCardChoice(const ApprovalItem& item, const QString& key)
{
    for (const ApprovalChoice& choice : item.choices) {
        if (choice.key == key)
            return &choice;
    }
    return nullptr;
}

QString decisionCardApproveLabel(const ApprovalItem& item)
{
    for (const ApprovalChoice& choice : item.choices) {
        if (!choice.isReject)
            return choice.label;
    }
    return QString();
}

QWidget* decisionCardColumn(int spacing, int top = 0)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignTop);
    return box;
}

void decisionCardDrop(QWidget*& content)
{
    if (!content)
        return;
    // The tap that asked for the new form may still be running in the old one.
    content->hide();
    content->setParent(nullptr);
    content->deleteLater();
    content = nullptr;
}

} // namespace

const Provider<HooksHolder<DecisionCardMemories>> decisionCardMemoryProvider{
    "decisionCardMemoryProvider",
    [](StateContainer&) { return std::make_unique<HooksHolder<DecisionCardMemories>>(); }};

DecisionCard::DecisionCard(StateContainer& state, Inputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _in(std::move(inputs)), _decisions(state.read(approvalDecisionsProvider)),
      _drafts(state.read(questionCardDraftsProvider))
{
    setObjectName(_in.key.isEmpty() ? QStringLiteral("decision-card:") + _in.messageId : _in.key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _memory = _state.read(decisionCardMemoryProvider).hooks().byKey.value(objectName());
    const int remembered = _memory.page;
    readItems(_in.items);
    _page = remembered >= 0 ? remembered : startPage();
    remember();
    _busy = _memory.busy;
    arm();
    connect(&_state.read(decisionCardMemoryProvider), &StateNotifierBase::changed, this, [this] { reloadMemory(); });
    // Redrawn only when what this card shows changed.
    _seen = decisionsOfItems();
    connect(&_decisions, &StateNotifierBase::changed, this, [this] {
        QList<std::optional<ItemDecision>> now = decisionsOfItems();
        if (now == _seen)
            return;
        _seen = std::move(now);
        render();
    });
    connect(&_drafts, &StateNotifierBase::changed, this, [this] {
        if (questionCards().isEmpty())
            return;
        followDrafts();
        render();
    });
    render();
}

DecisionCard::~DecisionCard()
{
    _alive.invalidate();
    if (_armTimer)
        _armTimer->cancel();
}

void DecisionCard::setItems(QList<DecisionItem> items)
{
    readItems(std::move(items));
    _seen = decisionsOfItems();
    arm();
    render();
}

std::optional<QString> DecisionCard::errorOf(const QString& itemId) const
{
    const auto it = _memory.errors.constFind(itemId);
    return it == _memory.errors.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> DecisionCard::pickedOf(const QString& approvalId) const
{
    const auto it = _memory.picked.constFind(approvalId);
    return it == _memory.picked.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QList<std::optional<ItemDecision>> DecisionCard::decisionsOfItems() const
{
    QList<std::optional<ItemDecision>> out;
    for (const DecisionItem& item : _in.items)
        out.append(_decisions.state().decisionOf(decisionApprovalId(item)));
    return out;
}

void DecisionCard::readItems(QList<DecisionItem> items)
{
    for (const DecisionItem& item : items) {
        const QString id = decisionApprovalId(item);
        if (!_memory.order.contains(id))
            _memory.order.append(id);
    }
    std::stable_sort(items.begin(), items.end(), [this](const DecisionItem& a, const DecisionItem& b) {
        return _memory.order.indexOf(decisionApprovalId(a)) < _memory.order.indexOf(decisionApprovalId(b));
    });
    _in.items = std::move(items);
    _pages.clear();
    for (int i = 0; i < _in.items.size(); ++i) {
        if (const auto* question = std::get_if<QuestionItem>(&_in.items[i])) {
            for (int q = 0; q < question->preview.questions.size(); ++q)
                _pages.append({i, q});
        } else {
            _pages.append({i, 0});
        }
    }
    remember();
}

void DecisionCard::remember()
{
    _memory.page = _page;
    _state.read(decisionCardMemoryProvider).hooks().byKey.insert(objectName(), _memory);
}

void DecisionCard::arm()
{
    QStringList ids;
    for (const DecisionItem& item : _in.items) {
        if (std::holds_alternative<ApprovalItem>(item))
            ids.append(decisionApprovalId(item));
    }
    const QString key = approvalSetKey(ids);
    if (key == _armKey && _armTimer && _armTimer->isActive())
        return;
    _armKey = key;
    if (_armTimer)
        _armTimer->cancel();
    const AliveGuard alive = _alive.guard();
    _armTimer = armApprovals(ids, [this, alive] {
        if (!alive)
            return;
        _armed = true;
        render();
    });
    _armed = !_armTimer.has_value();
}

bool DecisionCard::isDecided(const DecisionItem& item) const
{
    return _decisions.state().decisions.contains(decisionApprovalId(item));
}

bool DecisionCard::isReady(int page) const
{
    if (page < 0 || page >= _pages.size())
        return false;
    const Page& p = _pages[page];
    const DecisionItem& item = _in.items[p.item];
    if (isDecided(item))
        return true;
    if (std::holds_alternative<ApprovalItem>(item))
        return _memory.picked.contains(decisionApprovalId(item));
    const auto& question = std::get<QuestionItem>(item);
    const QuestionCardDraft draft = _drafts.of(question.approvalId, question.preview);
    return draft.answers.value(p.question).answerFor(question.preview.questions[p.question]).has_value();
}

bool DecisionCard::allReady() const
{
    for (int i = 0; i < _pages.size(); ++i) {
        if (!isReady(i))
            return false;
    }
    return true;
}

std::optional<int> DecisionCard::storedPage() const
{
    for (const DecisionItem& item : _in.items) {
        const auto* question = std::get_if<QuestionItem>(&item);
        if (!question)
            continue;
        const auto it = _drafts.state().constFind(question->approvalId);
        if (it != _drafts.state().constEnd() && it->page < _pages.size())
            return it->page;
    }
    return std::nullopt;
}

int DecisionCard::startPage() const
{
    if (_pages.isEmpty())
        return 0;
    if (const std::optional<int> stored = storedPage())
        return *stored;
    for (int i = 0; i < _pages.size(); ++i) {
        if (!isReady(i))
            return i;
    }
    return int(_pages.size()) - 1;
}

bool DecisionCard::holdsApproval() const
{
    for (const DecisionItem& item : _in.items) {
        if (std::holds_alternative<ApprovalItem>(item))
            return true;
    }
    return false;
}

QuestionCards DecisionCard::questionCards() const
{
    QuestionCards cards;
    for (const DecisionItem& item : _in.items) {
        if (const auto* question = std::get_if<QuestionItem>(&item))
            cards.append({question->approvalId, question->preview});
    }
    return cards;
}

void DecisionCard::followDrafts()
{
    if (_memory.navigated)
        return;
    const std::optional<int> stored = storedPage();
    if (stored && *stored != _page) {
        _page = *stored;
        remember();
    }
}

void DecisionCard::goTo(int page)
{
    _memory.navigated = true;
    const QuestionCards cards = questionCards();
    _page = page;
    remember();
    if (!cards.isEmpty())
        _drafts.turnTo(cards, page);
    render();
}

void DecisionCard::pick(const QString& approvalId, const QString& key)
{
    _memory.errors.remove(approvalId);
    _memory.picked.insert(approvalId, key);
    remember();
    const int count = int(_pages.size());
    for (int step = 1; step < count; ++step) {
        const int candidate = (_page + step) % count;
        if (!isReady(candidate)) {
            goTo(candidate);
            return;
        }
    }
    render();
}

void DecisionCard::tapChoice(const QString& approvalId, const QString& choiceKey)
{
    const bool single = _in.items.size() == 1 && std::holds_alternative<ApprovalItem>(_in.items.first());
    if (single) {
        if (_busy || !_armed)
            return;
        spawn(decide(choiceKey), "decision card decide");
        return;
    }
    if (_busy)
        return;
    pick(approvalId, choiceKey);
}

void DecisionCard::pressNext()
{
    if (_busy || !isReady(_page))
        return;
    if (_page < _pages.size() - 1) {
        goTo(_page + 1);
        return;
    }
    if (allReady() && (_armed || !holdsApproval()))
        spawn(decide(std::nullopt), "decision card submit");
}

QCoro::Task<void> DecisionCard::decide(std::optional<QString> choiceKey)
{
    if (_busy || !_armed)
        co_return;
    QList<DecisionItem> undecided;
    for (const DecisionItem& item : _in.items) {
        if (!isDecided(item))
            undecided.append(item);
    }
    _busy = true;
    _decidingKey = choiceKey;
    _memory.errors.clear();
    _memory.busy = true;
    remember();
    render();
    // The row may be rebuilt while the pass runs (an answered approval leaves the
    // message): the pass ends in the card memory, which every copy follows.
    QPointer<HooksHolder<DecisionCardMemories>> memories(&_state.read(decisionCardMemoryProvider));
    const QString key = objectName();
    QStringList pageIds;
    for (const Page& page : _pages)
        pageIds.append(decisionApprovalId(_in.items[page.item]));
    std::vector<QCoro::Task<std::optional<QString>>> passes;
    for (const DecisionItem& item : undecided)
        passes.push_back(decideOne(item, choiceKey));
    QHash<QString, QString> errors;
    for (qsizetype i = 0; i < qsizetype(passes.size()); ++i) {
        const std::optional<QString> failure = co_await std::move(passes[size_t(i)]);
        if (failure)
            errors.insert(decisionApprovalId(undecided[i]), *failure);
    }
    if (!memories || memories->isDisposed())
        co_return;
    DecisionCardMemories all = memories->hooks();
    DecisionCardMemory& memory = all.byKey[key];
    memory.busy = false;
    memory.errors = errors;
    for (int i = 0; i < pageIds.size(); ++i) {
        if (errors.contains(pageIds[i])) {
            memory.page = i;
            memory.navigated = true;
            break;
        }
    }
    memories->install(std::move(all)); // every copy of this card reloads it
}

void DecisionCard::reloadMemory()
{
    const auto it = _state.read(decisionCardMemoryProvider).hooks().byKey.constFind(objectName());
    if (it == _state.read(decisionCardMemoryProvider).hooks().byKey.constEnd())
        return;
    const bool wasBusy = _busy;
    _memory = *it;
    _busy = _memory.busy;
    if (wasBusy && !_busy)
        _decidingKey.reset();
    if (_memory.page >= 0)
        _page = _memory.page;
    render();
}

QCoro::Task<std::optional<QString>> DecisionCard::decideOne(DecisionItem item, std::optional<QString> choiceKey)
{
    ApprovalCalls calls = resolvedApprovalCalls(_state);
    QPointer<ApprovalDecisionsNotifier> decisions(&_decisions);
    QPointer<QuestionCardDrafts> drafts(&_drafts);
    const QString messageId = _in.messageId;
    if (const auto* approval = std::get_if<ApprovalItem>(&item)) {
        const QString key = choiceKey.value_or(_memory.picked.value(approval->approvalId));
        const ApprovalChoice* choice = decisionCardChoice(*approval, key);
        if (!choice)
            co_return QStringLiteral("Choose an option first.");
        const bool plan = approval->preview && PlanPreview::tryParse(&*approval->preview);
        ApprovalOutcomeRule rule = plan ? ApprovalOutcomeRule(planOutcomeFrom)
                                        : ApprovalOutcomeRule([](const ApprovalChoice& c, const Json& reply) {
                                              return approvalOutcomeFrom(c.isReject, reply);
                                          });
        co_return co_await sendApprovalChoice(approval->approvalId, calls, decisions, *choice, messageId, rule);
    }
    const auto& question = std::get<QuestionItem>(item);
    const QuestionCardDraft draft = _drafts.of(question.approvalId, question.preview);
    Json answers = Json::array();
    QList<Json> sent;
    for (int q = 0; q < question.preview.questions.size(); ++q) {
        const std::optional<Json> answer = draft.answers.value(q).answerFor(question.preview.questions[q]);
        if (!answer)
            co_return QStringLiteral("Answer every question first.");
        answers.push_back(*answer);
        sent.append(*answer);
    }
    const QString id = question.approvalId;
    std::exception_ptr failure;
    try {
        Json edited = Json::object();
        edited["answers"] = answers;
        const Json reply = co_await calls.approve(id, std::move(edited), false);
        if (JsonRead::boolean(reply, "success") == false)
            throw std::runtime_error(std::string("Approval failed"));
        settleApproval(calls, decisions, messageId, id, ItemAnswered{sent}, false);
        if (drafts && !drafts->isDisposed())
            drafts->discard(id);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = approvalFailureText(failure);
    if (const std::optional<QString> note = questionClosedNote(text)) {
        settleApproval(calls, decisions, messageId, id, ItemClosed{*note}, false);
        if (drafts && !drafts->isDisposed())
            drafts->discard(id);
        co_return std::nullopt;
    }
    co_return questionRetryMessage(text);
}

void DecisionCard::render()
{
    decisionCardDrop(_content);
    // Hidden only while there is nothing to decide; never shown here as a window of its own.
    setVisible(_pages.isEmpty() ? false : (parentWidget() ? true : isVisible()));
    if (_pages.isEmpty())
        return;
    bool allDecided = true;
    for (const DecisionItem& item : _in.items)
        allDecided = allDecided && isDecided(item);
    if (allDecided)
        _content = buildResults();
    else if (_in.items.size() == 1 && std::holds_alternative<ApprovalItem>(_in.items.first()))
        _content = buildSingle(std::get<ApprovalItem>(_in.items.first()));
    else
        _content = buildPaged();
    layout()->addWidget(_content);
    _content->setVisible(true); // at once, not when the event loop next runs
}

QWidget* DecisionCard::buildResults()
{
    QWidget* box = decisionCardColumn(0);
    box->setObjectName(QStringLiteral("decision-results"));
    for (const DecisionItem& item : _in.items) {
        const QString id = decisionApprovalId(item);
        box->layout()->addWidget(new ItemResult(item, *_decisions.state().decisionOf(id), _in.storedAnswers.value(id),
                                                _in.onOpen, false, box));
    }
    return box;
}

QWidget* DecisionCard::buildSingle(const ApprovalItem& item)
{
    if (item.preview) {
        if (const std::optional<ShareProposal> proposal = readShareProposal(&*item.preview)) {
            auto* card = new ShareProposalCard(_state, {_in.messageId, item.approvalId, *proposal, _in.content,
                                                        item.choices, _armed});
            return card;
        }
    }
    QWidget* box = decisionCardColumn(8, 8);
    box->setObjectName(QStringLiteral("decision-single"));
    if (item.preview && approvalPreviewHasBody(*item.preview))
        box->layout()->addWidget(new StoredApprovalBody(*item.preview, _in.storedAnswers.value(item.approvalId), box));
    auto* choices = new WrapRow(8, box);
    const QString id = item.approvalId;
    for (const ApprovalChoice& choice : item.choices) {
        ChoiceRow::Inputs in;
        in.label = choice.label;
        in.showMark = false;
        in.busy = _decidingKey == choice.key;
        in.muted = !_armed;
        in.tapOffered = !_busy && _armed;
        auto* row = new ChoiceRow(in, choices);
        connect(row, &AppInteraction::tapped, this, [this, id, key = choice.key] { tapChoice(id, key); });
        row->setObjectName(QStringLiteral("choice:") + choice.key);
        choices->add(row);
    }
    box->layout()->addWidget(choices);
    if (const std::optional<QString> error = errorOf(id)) {
        QLabel* line = decisionCardText(*error, currentTokens().color(ColorRole::Error), 12, box);
        line->setObjectName(QStringLiteral("decision-error"));
        box->layout()->addWidget(line);
    }
    return box;
}

QWidget* DecisionCard::buildPaged()
{
    const AppTokens& t = currentTokens();
    _page = std::clamp(_page, 0, int(_pages.size()) - 1);
    const Page page = _pages[_page];
    const DecisionItem& item = _in.items[page.item];
    const QString id = decisionApprovalId(item);
    auto* frame = new ChatCardFrame({}, 8);
    frame->setObjectName(QStringLiteral("decision-paged"));

    // Header: the tag, "Optional", the pager.
    QString header;
    bool optional = false;
    if (const auto* question = std::get_if<QuestionItem>(&item)) {
        const QuestionCardQuestion& q = question->preview.questions[page.question];
        header = q.header.value_or(QString());
        optional = q.optional;
    } else {
        const auto& approval = std::get<ApprovalItem>(item);
        header = approvalHeaderOf(approval.preview, decisionCardApproveLabel(approval));
    }
    if (!header.isEmpty() || optional || _pages.size() >= 2) {
        auto* row = new QWidget(frame);
        row->setMinimumHeight(24);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        if (!header.isEmpty())
            line->addWidget(new CardHeaderTag(header, row), 0, Qt::AlignVCenter);
        if (optional)
            line->addWidget(decisionCardText(QStringLiteral("Optional"), t.color(ColorRole::TextSecondary), 11, row));
        line->addStretch(1);
        if (_pages.size() >= 2) {
            const bool canBack = _page > 0 && !_busy;
            const bool canNext = _page < _pages.size() - 1 && isReady(_page) && !_busy;
            auto* back = new CardPagerButton(0xE06E, QStringLiteral("Previous question"),
                                             canBack ? std::function<void()>([this] { goTo(_page - 1); })
                                                     : std::function<void()>(),
                                             row);
            back->setObjectName(QStringLiteral("decision-previous"));
            line->addWidget(back);
            QLabel* count = decisionCardText(QStringLiteral("%1 of %2").arg(_page + 1).arg(_pages.size()),
                                             t.color(ColorRole::TextSecondary), 12, row);
            count->setObjectName(QStringLiteral("decision-page-count"));
            line->addWidget(count);
            auto* forward = new CardPagerButton(0xE06F, QStringLiteral("Next question"),
                                                canNext ? std::function<void()>([this] { goTo(_page + 1); })
                                                        : std::function<void()>(),
                                                row);
            forward->setObjectName(QStringLiteral("decision-next-page"));
            line->addWidget(forward);
        }
        frame->addChild(row);
    }

    // Body.
    if (isDecided(item)) {
        frame->addChild(new ItemResult(item, *_decisions.state().decisionOf(id), _in.storedAnswers.value(id), _in.onOpen,
                                       true));
    } else if (const auto* question = std::get_if<QuestionItem>(&item)) {
        const QuestionCardQuestion& q = question->preview.questions[page.question];
        const QuestionCardDraft draft = _drafts.of(id, question->preview);
        const QuestionCardPreview preview = question->preview;
        const int index = page.question;
        auto* body = new QuestionPageBody(q, draft.answers.value(index), !_busy, true);
        connect(body, &QuestionPageBody::choiceChosen, this, [this, id, preview, index](const QString& label) {
            _memory.errors.remove(id);
            _drafts.choose(id, preview, index, label);
        });
        connect(body, &QuestionPageBody::otherTextChanged, this, [this, id, preview, index](const QString& text) {
            _memory.errors.remove(id);
            _drafts.setOther(id, preview, index, text);
        });
        connect(body, &QuestionPageBody::valueChanged, this, [this, id, preview, index](const QString& text) {
            _memory.errors.remove(id);
            _drafts.setValue(id, preview, index, text);
        });
        connect(body, &QuestionPageBody::submitRequested, this, [this] { pressNext(); });
        body->setObjectName(id + QLatin1Char(':') + QString::number(index));
        frame->addChild(body);
    } else {
        const auto& approval = std::get<ApprovalItem>(item);
        if (approval.preview && approvalPreviewHasBody(*approval.preview))
            frame->addChild(new StoredApprovalBody(*approval.preview, _in.storedAnswers.value(id)));
        QWidget* choices = decisionCardColumn(4);
        for (const ApprovalChoice& choice : approval.choices) {
            ChoiceRow::Inputs in;
            in.label = choice.label;
            in.selected = _memory.picked.value(id) == choice.key;
            in.tapOffered = !_busy;
            auto* row = new ChoiceRow(in, choices);
            connect(row, &AppInteraction::tapped, this, [this, id, key = choice.key] { tapChoice(id, key); });
            row->setObjectName(QStringLiteral("choice:") + choice.key);
            choices->layout()->addWidget(row);
        }
        frame->addChild(choices);
    }
    if (const std::optional<QString> error = errorOf(id)) {
        QLabel* line = decisionCardText(*error, t.color(ColorRole::Error), 12, nullptr);
        line->setObjectName(QStringLiteral("decision-error"));
        frame->addChild(line);
    }

    // The page button.
    const bool last = _page == _pages.size() - 1;
    bool enabled = !_busy && isReady(_page);
    if (last)
        enabled = enabled && allReady() && (_armed || !holdsApproval());
    auto* button = new AppButton(_busy ? QString() : last ? QStringLiteral("Submit") : QStringLiteral("Next \u203A"));
    button->setObjectName(QStringLiteral("decision-submit"));
    button->setVariant(AppButtonVariant::primary);
    button->setLoading(_busy);
    button->setMinimumHeight(36);
    button->setInteractionEnabled(enabled);
    connect(button, &AppInteraction::tapped, this, [this] { pressNext(); });
    auto* end = new QWidget;
    auto* endRow = new QHBoxLayout(end);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->addStretch(1);
    endRow->addWidget(button);
    frame->addChild(end);
    return frame;
}

} // namespace tolvik
