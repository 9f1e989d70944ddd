#include "screens/wallet/award_view.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task.h"
#include "models/teams/team_member.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/currency_theme.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "screens/wallet/wallet_recipient_search.h"
#include "screens/wallet/wallet_tap_area.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/currency_dropdown.h"
#include "widgets/wallet/ledger_row.h"
#include "widgets/wallet/wallet_card.h"
#include "widgets/wallet/wallet_field.h"
#include "widgets/wallet/wallet_person_picker.h"
#include "widgets/wallet/wallet_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kAwardGlyph = 0xE04F; // award
constexpr char32_t kQuestGlyph = 0xE180; // target
constexpr int kAwardReasonLimit = 500;

QFont awardBodyFont()
{
    return AppleTypography::bodyStyle().toFont();
}
QFont awardSmallFont()
{
    return AppleTypography::bodySmStyle().toFont();
}
QColor awardMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

// The quest picker's rows over the tasks that match.
class QuestPickerRows final : public HeldRowsDelegate
{
public:
    std::function<void(const QString& id)> chosen;
    QHash<QString, QString> titles;

    QWidget* contentFor(const QString& key, QWidget*) override
    {
        auto* line = new WalletTapArea([this, key] {
            if (chosen)
                chosen(key);
        });
        line->setObjectName(QStringLiteral("questRow-") + key);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(8, 6, 8, 6);
        row->addWidget(new ThemedLabel(questTitle(titles.value(key)), awardSmallFont,
                                       [] { return currentTokens().color(ColorRole::TextPrimary); }));
        return line;
    }
};

QCoro::Task<std::optional<Task>> showQuestPicker(QWidget* context, StateContainer& state, QString teamId)
{
    QPointer<StateContainer> guarded(&state);
    PanelBuilder builder = [guarded, teamId](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> routeGuard(&route);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* search = new AppSearchField;
        search->setObjectName(QStringLiteral("questSearch"));
        search->setHintText(QStringLiteral("Search quests"));
        column->addWidget(search);
        auto* area = new QWidget;
        area->setFixedHeight(320);
        auto* areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        auto delegate = std::make_unique<QuestPickerRows>();
        QuestPickerRows* rows = delegate.get();
        auto* list = new KeyedList;
        list->setObjectName(QStringLiteral("questRows"));
        list->setFrameShape(QFrame::NoFrame);
        list->setDelegate(std::move(delegate));
        areaColumn->addWidget(list);
        auto* none = new ThemedLabel(QStringLiteral("No matching quests"), awardSmallFont, awardMuted);
        none->setAlignment(Qt::AlignCenter);
        areaColumn->addWidget(none);
        column->addWidget(area);
        auto tasks = std::make_shared<QList<Task>>();
        auto fill = [guarded, teamId, rows, list, none, tasks](const QString& query) {
            *tasks = guarded ? matchingQuests(guarded->read(taskProvider).state().tasks, teamId, query) : QList<Task>{};
            rows->titles.clear();
            QStringList keys;
            for (const Task& task : *tasks) {
                keys.append(task->id);
                rows->titles.insert(task->id, task->title);
            }
            list->setKeys(keys);
            list->keysChanged(keys);
            list->setVisible(!keys.isEmpty());
            none->setVisible(keys.isEmpty());
        };
        rows->chosen = [routeGuard, tasks](const QString& id) {
            for (const Task& task : *tasks)
                if (task->id == id && routeGuard) {
                    routeGuard->close(std::any(task));
                    return;
                }
        };
        QObject::connect(search, &AppSearchField::changed, body, fill);
        fill(QString());
        auto* cancel = new SmallButton(QStringLiteral("Cancel"), SmallButtonTone::ghost);
        QObject::connect(cancel, &SmallButton::tapped, body, [routeGuard] {
            if (routeGuard)
                routeGuard->close(std::any());
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Which quest is it for?")), body, {cancel}, 420, 0,
                                 false, true);
    };
    co_return co_await showAdaptivePanel<Task>(context, builder);
}

} // namespace

QStringList awardCurrencies(const std::optional<QString>& tokenKey)
{
    QStringList keys = CurrencyKeys::all();
    if (tokenKey && !tokenKey->isEmpty() && !keys.contains(*tokenKey))
        keys.append(*tokenKey);
    return keys;
}

QList<Task> matchingQuests(const QList<Task>& tasks, const QString& teamId, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    QList<Task> out;
    for (const Task& task : tasks) {
        if (task->teamId != teamId)
            continue;
        if (!needle.isEmpty() && !task->title.toLower().contains(needle))
            continue;
        out.append(task);
    }
    return out;
}

QString questTitle(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled quest") : title;
}

// ---- the form ----

AwardForm::AwardForm(StateContainer& state, QString teamId, QWidget* parent)
    : QWidget(parent), _state(state), _teamId(std::move(teamId))
{
    setObjectName(QStringLiteral("awardForm"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _picker = new WalletPersonPicker;
    _search = new WalletRecipientSearch(_state, _picker, _teamId);
    connect(_picker, &WalletPersonPicker::personChosen, this, [this](const ChatParticipant& p) { chooseRecipient(p); });
    connect(_picker, &WalletPersonPicker::choiceCleared, this, [this] { chooseRecipient(std::nullopt); });
    column->addWidget(_picker);
    column->addSpacing(8);

    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(8);
    _currency = new CurrencyDropdown({}, std::nullopt, QStringLiteral("Currency"));
    _currency->setObjectName(QStringLiteral("awardCurrency"));
    amounts->addWidget(_currency, 1);
    _amount = new AmountField;
    _amount->setObjectName(QStringLiteral("awardAmount"));
    _amount->setLabel(QStringLiteral("Amount"));
    amounts->addWidget(_amount, 1);
    column->addLayout(amounts);
    column->addSpacing(8);

    _reason = new AppInput(AppInputVariant::standard, 1);
    _reason->setObjectName(QStringLiteral("awardReason"));
    column->addWidget(new WalletField(QStringLiteral("Why (optional)"), _reason));
    column->addSpacing(4);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    _questSlot = new QWidget;
    _questSlot->setObjectName(QStringLiteral("awardQuest"));
    auto* questColumn = new QHBoxLayout(_questSlot);
    questColumn->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(_questSlot, 1);
    _award = new SmallButton(QStringLiteral("Award"), SmallButtonTone::primary);
    _award->setObjectName(QStringLiteral("awardSubmit"));
    _award->setIcon(kAwardGlyph);
    actions->addWidget(_award);
    column->addLayout(actions);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new WalletCard(content, std::nullopt));

    connect(_currency, &CurrencyDropdown::picked, this, [this](const QString& key) {
        _chosenCurrency = key;
        refresh();
    });
    connect(_amount, &AmountField::changed, this, [this] { refresh(); });
    connect(_reason, &AppInput::textChanged, this, [this](const QString& text) {
        // The reason takes at most 500 characters, however it arrives.
        if (text.size() > kAwardReasonLimit) {
            const QSignalBlocker quiet(_reason);
            _reason->setText(text.left(kAwardReasonLimit));
        }
    });
    connect(_award, &AppInteraction::tapped, this, &AwardForm::submit);
    listen(_state.read(teamTokenProvider), this, [this](const std::optional<GovernanceToken>&) { refresh(); });
    listen(_state.read(currencyTokensProvider), this, [this](const CurrencyTokenTable& tokens) {
        _currency->setTokens(tokens);
        refresh();
    });
    _currency->setTokens(_state.read(currencyTokensProvider).state());
    placeQuest();
    refresh();
}

AwardForm::~AwardForm() = default;

QString AwardForm::shownCurrency() const
{
    const std::optional<GovernanceToken>& token = _state.read(teamTokenProvider).state();
    const QStringList keys = awardCurrencies(token ? std::optional<QString>(token->tokenKey) : std::nullopt);
    return keys.contains(_chosenCurrency) ? _chosenCurrency : keys.first();
}

bool AwardForm::canAward() const
{
    return _recipient.has_value() && _amount->amount() > 0;
}

std::optional<QString> AwardForm::questId() const
{
    return _quest ? std::optional<QString>((*_quest)->id) : std::nullopt;
}

void AwardForm::chooseRecipient(const std::optional<ChatParticipant>& person)
{
    _recipient = person;
    _picker->setChosen(person);
    refresh();
}

void AwardForm::chooseQuest(const std::optional<Task>& quest)
{
    _quest = quest ? std::make_shared<const Task>(*quest) : nullptr;
    placeQuest();
}

void AwardForm::pickQuest()
{
    QPointer<AwardForm> self(this);
    spawn([](QPointer<AwardForm> form, StateContainer& state, QString team) -> QCoro::Task<void> {
        const std::optional<Task> chosen = co_await showQuestPicker(form, state, team);
        if (form && chosen)
            form->chooseQuest(chosen);
    }(self, _state, _teamId),
          "award quest picker");
}

void AwardForm::submit()
{
    if (!canAward())
        return;
    PendingAward pending;
    pending.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    pending.recipientId = _recipient->id;
    pending.recipientName = _recipient->name;
    pending.currency = shownCurrency();
    pending.amount = _amount->amount();
    const QString reason = _reason->text().trimmed();
    if (!reason.isEmpty())
        pending.note = reason;
    pending.taskId = questId();
    spawn(_state.read(teamAwardsProvider(_teamId)).award(std::move(pending)), "sending an award");
    // Ready for the next award while this one is sending; the currency stays.
    _recipient.reset();
    _picker->setChosen(std::nullopt);
    _quest.reset();
    {
        const QSignalBlocker quietAmount(_amount);
        _amount->setText(QString());
        const QSignalBlocker quietReason(_reason);
        _reason->setText(QString());
    }
    placeQuest();
    refresh();
}

void AwardForm::placeQuest()
{
    QLayout* slot = _questSlot->layout();
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!_quest) {
        auto* button = new AppButton(QStringLiteral("For a quest (optional)"));
        button->setObjectName(QStringLiteral("awardQuestButton"));
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        button->setIcon(kQuestGlyph);
        connect(button, &AppInteraction::tapped, this, &AwardForm::pickQuest);
        slot->addWidget(button);
        static_cast<QHBoxLayout*>(slot)->addStretch(1);
        return;
    }
    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("awardQuestChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 2, 2);
    row->setSpacing(4);
    auto* title = new ThemedLabel(questTitle((*_quest)->title), awardSmallFont,
                                  [] { return currentTokens().color(ColorRole::TextPrimary); });
    title->setObjectName(QStringLiteral("awardQuestTitle"));
    row->addWidget(title, 1);
    auto* remove = new SmallButton(QStringLiteral("Remove"), SmallButtonTone::ghost);
    remove->setObjectName(QStringLiteral("awardQuestRemove"));
    connect(remove, &SmallButton::tapped, this, [this] { chooseQuest(std::nullopt); });
    row->addWidget(remove);
    slot->addWidget(chip);
}

void AwardForm::refresh()
{
    const std::optional<GovernanceToken>& token = _state.read(teamTokenProvider).state();
    _currency->setOptions(awardCurrencies(token ? std::optional<QString>(token->tokenKey) : std::nullopt), shownCurrency());
    _award->setInteractionEnabled(canAward());
}

// ---- the view ----

class AwardView::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(AwardView& view) : _view(view) {}

    QWidget* contentFor(const QString& key, QWidget*) override
    {
        if (key == QLatin1String("form"))
        {
            if (!_view._form)
                return nullptr;
            _view._form->show();
            return new WalletSection(QStringLiteral("Award someone"), _view._form);
        }
        if (key == QLatin1String("heading")) {
            auto* heading = new ThemedLabel(QStringLiteral("Awarded in this workspace"), awardSmallFont, awardMuted);
            heading->setContentsMargins(0, 0, 0, 4);
            return heading;
        }
        if (key == QLatin1String("footer"))
            return footer();
        if (key.startsWith(QLatin1String("pending:")))
            return pendingRow(key.mid(8));
        if (key.startsWith(QLatin1String("award:")))
            return awardLine(key.mid(6));
        return nullptr;
    }

private:
    QWidget* footer()
    {
        const TeamAwardsState& s = _view._shown;
        auto centred = [](QWidget* child) {
            auto* holder = new QWidget;
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 8, 0, 8);
            row->addStretch();
            row->addWidget(child);
            row->addStretch();
            return holder;
        };
        if (s.loading && s.items.isEmpty())
            return centred(new AppSpinner(AppSpinnerSize::lg));
        if (!s.nextCursor) {
            if (!s.items.isEmpty() || !s.pending.isEmpty())
                return new QWidget;
            auto* empty = new ThemedLabel(QStringLiteral("Nothing awarded here yet."), awardSmallFont, awardMuted);
            empty->setObjectName(QStringLiteral("awardsEmpty"));
            return centred(empty);
        }
        if (s.loadingMore)
            return centred(new AppSpinner(AppSpinnerSize::lg));
        auto* more = new AppButton(QStringLiteral("Load more"));
        more->setObjectName(QStringLiteral("awardsLoadMore"));
        more->setVariant(AppButtonVariant::ghost);
        QPointer<TeamAwardsNotifier> awards = _view._awards;
        QObject::connect(more, &AppInteraction::tapped, more, [awards] {
            if (awards)
                spawn(awards->loadMore(), "loading more awards");
        });
        return centred(more);
    }

    QWidget* pendingRow(const QString& id)
    {
        const PendingAward* found = nullptr;
        for (const PendingAward& p : _view._shown.pending)
            if (p.id == id)
                found = &p;
        if (!found)
            return nullptr;
        const PendingAward pending = *found;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("pendingAward-") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        const QString name = CurrencyTheme::name(pending.currency, {}, _view._state.read(currencyTokensProvider).state());
        text->addWidget(new ThemedLabel(QStringLiteral("To %1 · %2 %3").arg(pending.recipientName).arg(pending.amount).arg(name),
                                        awardBodyFont, [] { return currentTokens().color(ColorRole::TextPrimary); }));
        auto* status = pending.error
                           ? new ThemedLabel(*pending.error, awardSmallFont, [] { return currentTokens().color(ColorRole::Error); })
                           : new ThemedLabel(QStringLiteral("Sending…"), awardSmallFont, awardMuted);
        status->setObjectName(QStringLiteral("pendingStatus"));
        status->setWordWrap(true);
        text->addWidget(status);
        line->addLayout(text, 1);
        QPointer<TeamAwardsNotifier> awards = _view._awards;
        if (!pending.error) {
            line->addWidget(new AppSpinner(AppSpinnerSize::lg));
        } else {
            auto* dismiss = new SmallButton(QStringLiteral("Dismiss"), SmallButtonTone::ghost);
            dismiss->setObjectName(QStringLiteral("pendingDismiss"));
            QObject::connect(dismiss, &SmallButton::tapped, row, [awards, id] {
                if (awards)
                    awards->dismiss(id);
            });
            auto* retry = new SmallButton(QStringLiteral("Retry"), SmallButtonTone::primary);
            retry->setObjectName(QStringLiteral("pendingRetry"));
            QObject::connect(retry, &SmallButton::tapped, row, [awards, pending] {
                if (awards)
                    spawn(awards->award(pending), "retrying an award");
            });
            line->addWidget(dismiss);
            line->addWidget(retry);
        }
        return row;
    }

    QWidget* awardLine(const QString& id)
    {
        const CurrencyTransaction* found = nullptr;
        for (const CurrencyTransaction& t : _view._shown.items)
            if (t.id == id)
                found = &t;
        if (!found)
            return nullptr;
        const CurrencyTransaction line = *found;
        const QString name = _view.recipientName(line.userId);
        const QString title = line.reason == QLatin1String("award_reversed") ? QStringLiteral("Undid an award to ") + name
                                                                              : QStringLiteral("To ") + name;
        QWidget* trailing = nullptr;
        if (line.reason == QLatin1String("award")) {
            const std::optional<QString> blocked = line.undoBlockedReason();
            std::optional<QString> label;
            if (blocked == QLatin1String("already_undone"))
                label = QStringLiteral("Already undone");
            else if (blocked == QLatin1String("spent"))
                label = name + QStringLiteral(" has spent some of it");
            else if (blocked)
                label = QStringLiteral("Can't be undone");
            auto* control = new QWidget;
            control->setObjectName(QStringLiteral("awardUndo"));
            control->setMaximumWidth(140);
            auto* column = new QVBoxLayout(control);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            auto* undo = new SmallButton(QStringLiteral("Undo"), SmallButtonTone::ghost);
            undo->setObjectName(QStringLiteral("awardUndoButton"));
            const bool busy = _view._shown.undoing.contains(line.id);
            undo->setLoading(busy);
            undo->setInteractionEnabled(!label && !busy);
            QPointer<AwardView> view(&_view);
            QObject::connect(undo, &SmallButton::tapped, control, [view, line] {
                if (view)
                    view->askUndo(line);
            });
            column->addWidget(undo, 0, Qt::AlignRight);
            if (label) {
                auto* text = new ThemedLabel(*label, [] { return AppleTypography::captionStyle().toFont(); }, awardMuted);
                text->setObjectName(QStringLiteral("awardUndoLabel"));
                text->setAlignment(Qt::AlignRight);
                text->setWordWrap(true);
                column->addWidget(text);
            }
            trailing = control;
        }
        auto* row = new LedgerRow(line, _view._state.read(currencyTokensProvider).state(), title, trailing);
        row->setObjectName(QStringLiteral("awardLine-") + id);
        return row;
    }

    AwardView& _view;
};

AwardView::AwardView(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("awardView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listen(_state.read(canAwardProvider), this, [this](bool) { rebuild(); });
    listen(_state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { rebuild(); });
    rebuild();
}

AwardView::~AwardView() = default;

void AwardView::rebuild()
{
    const bool allowed = _state.read(canAwardProvider).state();
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    const std::optional<QString> next = allowed ? team : std::nullopt;
    if (next == _teamId && (_ownersOnly || _list))
        return;
    _teamId = next;
    if (_watch) {
        delete _watch;
        _watch = nullptr;
    }
    for (QWidget* old : {_ownersOnly, static_cast<QWidget*>(_list)}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    // A form never placed in the list is still the view's.
    if (_form && _form->parentWidget() == this)
        _form->deleteLater();
    _ownersOnly = nullptr;
    _list = nullptr;
    _form = nullptr;
    _awards = nullptr;
    _shown = TeamAwardsState{};
    if (!_teamId) {
        auto* line = new ThemedLabel(ownersOnlyText(), awardBodyFont, awardMuted);
        line->setObjectName(QStringLiteral("awardOwnersOnly"));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->setContentsMargins(16, 16, 16, 16);
        layout()->setContentsMargins(0, 0, 0, 0);
        _ownersOnly = line;
        layout()->addWidget(line);
        return;
    }
    _watch = new QObject(this);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("awardRows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout()->setContentsMargins(12, 12, 12, floatingComposerClearance(1024));
    _list->setDelegate(std::make_unique<Rows>(*this));
    _form = new AwardForm(_state, *_teamId, this);
    _form->hide();
    layout()->addWidget(_list);

    TeamDetailNotifier& detail = _state.read(teamDetailProvider(*_teamId));
    auto names = [this](const TeamLoadState<TeamDetail>& loaded) {
        QHash<QString, QString> next;
        if (loaded.value)
            for (const TeamMember& member : loaded.value->members)
                if (member.displayName && !member.displayName->isEmpty())
                    next.insert(member.userId, *member.displayName);
        if (next == _memberNames)
            return;
        _memberNames = std::move(next);
        QStringList lines;
        for (const CurrencyTransaction& item : _shown.items)
            lines.append(QStringLiteral("award:") + item.id);
        if (_list)
            _list->keysChanged(lines);
    };
    listen(detail, _watch, names);
    names(detail.state());
    _awards = &_state.read(teamAwardsProvider(*_teamId));
    listen(*_awards, _watch, [this](const TeamAwardsState& s) { showState(s); });
    showState(_awards->state());
    _list->setKeepAlive(QStringLiteral("form"), true);
}

QString AwardView::recipientName(const std::optional<QString>& userId) const
{
    if (!userId)
        return QStringLiteral("Someone");
    return _memberNames.value(*userId, QStringLiteral("Someone"));
}

QStringList AwardView::rowKeys() const
{
    return _list ? [this] {
        QStringList keys;
        for (int i = 0; i < _list->count(); ++i)
            keys.append(_list->keyAt(i));
        return keys;
    }()
                 : QStringList{};
}

void AwardView::showState(const TeamAwardsState& next)
{
    if (!_list)
        return;
    const TeamAwardsState before = std::exchange(_shown, next);
    QStringList keys{QStringLiteral("form")};
    if (!next.pending.isEmpty() || !next.items.isEmpty())
        keys.append(QStringLiteral("heading"));
    QHash<QString, const PendingAward*> oldPending;
    for (const PendingAward& p : before.pending)
        oldPending.insert(p.id, &p);
    QHash<QString, const CurrencyTransaction*> oldItems;
    for (const CurrencyTransaction& t : before.items)
        oldItems.insert(t.id, &t);
    // Only rows whose record changed bind again.
    QStringList changed;
    for (const PendingAward& p : next.pending) {
        const QString key = QStringLiteral("pending:") + p.id;
        keys.append(key);
        if (const PendingAward* old = oldPending.value(p.id); old && !(*old == p))
            changed.append(key);
    }
    for (const CurrencyTransaction& t : next.items) {
        const QString key = QStringLiteral("award:") + t.id;
        keys.append(key);
        const CurrencyTransaction* old = oldItems.value(t.id);
        const bool undoing = next.undoing.contains(t.id) != before.undoing.contains(t.id);
        if (old && (!(*old == t) || undoing))
            changed.append(key);
    }
    keys.append(QStringLiteral("footer"));
    _list->setKeys(keys);
    changed.append(QStringLiteral("footer"));
    _list->keysChanged(changed);
}

void AwardView::askUndo(const CurrencyTransaction& line)
{
    QPointer<AwardView> self(this);
    const QString name = recipientName(line.userId);
    const QString currency = CurrencyTheme::name(line.currency, {}, _state.read(currencyTokensProvider).state());
    const QString message = QStringLiteral("%1 %2 will be taken back from %3.").arg(line.amount).arg(currency, name);
    spawn([](QPointer<AwardView> view, CurrencyTransaction t, QString text) -> QCoro::Task<void> {
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        const bool confirmed = co_await confirmAdaptive(view, QStringLiteral("Undo this award?"), text,
                                                        QStringLiteral("Undo award"), options);
        if (!confirmed || !view || !view->_awards)
            co_return;
        QPointer<TeamAwardsNotifier> awards = view->_awards;
        try {
            co_await awards->undo(t);
        } catch (...) {
            const QString sentence = awardErrorMessage(std::current_exception());
            if (view) {
                if (SnackBarHost* host = SnackBarHost::forWidget(view)) {
                    SnackBarRequest request;
                    request.text = sentence;
                    request.durationMs = 4000;
                    host->show(request);
                }
            }
        }
    }(self, line, message),
          "undoing an award");
}

} // namespace tolvik
