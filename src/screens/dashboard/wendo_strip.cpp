#include "screens/dashboard/wendo_strip.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/assistant/ask_wendo_in_room.h"
#include "screens/dashboard/wendo_strip_sheets.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kWendoStripAskGlyph = 0xE412; // the assistant's sparkles

struct WendoStripSelected
{
    std::optional<QString> busy;
    std::optional<Answered> answered;
    bool operator==(const WendoStripSelected&) const = default;
};

AppButton* wendoStripButton(const QString& label, const QString& key, AppButtonVariant variant)
{
    auto* button = new AppButton(label);
    button->setObjectName(key);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    return button;
}

AnchoredMenu* wendoStripMenu(QWidget* owner, AppButton* trigger, QList<WendoStripOption> options,
                             std::function<void(const WendoStripOption&)> chosen)
{
    AnchoredMenuOptions placement;
    placement.side = MenuSide::top;
    placement.align = MenuAlign::start;
    placement.width = 224;
    auto* menu = new AnchoredMenu(
        [trigger](AnchoredMenuController& controller) {
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [owner, options, chosen](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const WendoStripOption& option : options) {
                auto* row = new MenuRow(option.label);
                row->setObjectName(QStringLiteral("wendo-strip-option-") + answerWireName(option.answer) +
                                   (option.snooze ? QStringLiteral("-") + QString::number(*option.snooze) : QString()));
                QObject::connect(row, &AppInteraction::tapped, owner, [&controller, option, chosen] {
                    controller.close();
                    chosen(option);
                });
                rows << row;
            }
            return rows;
        },
        placement);
    return menu;
}

} // namespace

QCoro::Task<bool> giveAnswer(QPointer<QWidget> context, StateContainer& container, AttentionItem item, AnswerId answer,
                             std::optional<QString> actorId, std::optional<QString> text, std::optional<Instant> until)
{
    QPointer<StateContainer> state(&container);
    const std::optional<QString> teamId = container.read(activeWorkspaceTeamIdProvider).state();
    const std::optional<AnswerResult> result =
        co_await container.read(attentionProvider).answer(item, answer, actorId, teamId, text, until);
    if (!result)
        co_return false;
    if (result->threadId && context && state)
        co_await openWendoThreadById(context, *state, *result->threadId);
    co_return true;
}

QList<WendoStripOption> wendoStripMoreOptions(const AttentionItem& item)
{
    QList<WendoStripOption> options;
    for (AnswerId answer : moreAnswers(offeredAnswers(item), shownPicks(item))) {
        if (answer == AnswerId::later) {
            const QList<SnoozeChoice>& choices = snoozeChoices();
            for (int i = 0; i < choices.size(); ++i)
                options.append({QStringLiteral("Later: ") + choices[i].label.toLower(), answer, i});
        } else {
            options.append({specOf(answer).label, answer, std::nullopt});
        }
    }
    return options;
}

WendoStrip::WendoStrip(StateContainer& state, AttentionItem item, bool done, QWidget* parent)
    : QWidget(parent), _state(&state), _item(std::move(item)), _done(done)
{
    setObjectName(QStringLiteral("wendo-strip"));
    setAttribute(Qt::WA_StyledBackground, false);
    _column = new QVBoxLayout(this);
    // The window's bottom safe area is zero on the desktop.
    _column->setContentsMargins(16, 12, 16, 12);
    _column->setSpacing(8);
    const QString id = _item.id;
    listen(select(state.read(attentionProvider),
                  [id](const AttentionListState& s) {
                      WendoStripSelected selected;
                      if (s.busy.contains(id))
                          selected.busy = s.busy.value(id);
                      if (s.answered.contains(id))
                          selected.answered = s.answered.value(id);
                      return selected;
                  }),
           this,
           [this](const WendoStripSelected& selected) {
               _busyKey = selected.busy;
               rebuild();
           },
           true);
}

QStringList WendoStrip::controlKeys() const
{
    QStringList keys;
    for (QWidget* control : _controls)
        keys << control->objectName();
    return keys;
}

void WendoStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTokens& tokens = currentTokens();
    painter.fillRect(rect(), tokens.color(ColorRole::RaisedSurface));
    painter.fillRect(QRectF(0, 0, width(), 1), tokens.glassSeparator());
}

void WendoStrip::rebuild()
{
    discardLayoutItems(_column);
    _controls.clear();
    const bool busy = _busyKey.has_value();
    const AttentionListState& list = _state->read(attentionProvider).state();

    if (!_done && list.answered.contains(_item.id)) {
        const Answered answered = list.answered.value(_item.id);
        auto* outcome = new QWidget;
        outcome->setObjectName(QStringLiteral("wendo-strip-outcome"));
        auto* row = new QHBoxLayout(outcome);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* effect = new ThemedLabel(
            answered.effect, [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(60); });
        effect->setTextFormat(Qt::PlainText);
        effect->setWordWrap(true);
        effect->setObjectName(QStringLiteral("wendo-strip-effect"));
        row->addWidget(effect, 1);
        if (answered.canUndo) {
            auto* undo = new AppButton(QStringLiteral("Undo"));
            undo->setObjectName(QStringLiteral("wendo-strip-undo"));
            undo->setVariant(AppButtonVariant::outline);
            undo->setSize(AppButtonSize::xs);
            undo->setInteractionEnabled(!busy);
            const QString id = _item.id;
            connect(undo, &AppInteraction::tapped, this, [this, id] {
                spawn(_state->read(attentionProvider).undo(id), "dashboard: undo an answer");
            });
            row->addWidget(undo, 0, Qt::AlignVCenter);
        }
        _column->addWidget(outcome);
    }

    auto* wrap = new WrapRow(8);
    wrap->setObjectName(QStringLiteral("wendo-strip-controls"));
    const auto keyFor = [](AnswerId answer) { return AttentionNotifier::busyKeyFor(answer); };

    if (!_done || _item.askThreadId) {
        AppButton* ask = wendoStripButton(QStringLiteral("Ask your Wendo"), QStringLiteral("wendo-strip-ask"),
                                          AppButtonVariant::primary);
        ask->setIcon(kWendoStripAskGlyph);
        ask->setLoading(_busyKey == keyFor(AnswerId::ask));
        ask->setInteractionEnabled(!busy);
        connect(ask, &AppInteraction::tapped, this, [this] { askPressed(); });
        wrap->add(ask);
        _controls << ask;
    }
    if (!_done) {
        for (AnswerId pick : shownPicks(_item)) {
            const AnswerSpec& spec = specOf(pick);
            if (pick == AnswerId::later) {
                AppButton* trigger =
                    wendoStripButton(spec.label, QStringLiteral("wendo-strip-later"), AppButtonVariant::outline);
                trigger->setLoading(_busyKey == keyFor(pick));
                trigger->setInteractionEnabled(!busy);
                QList<WendoStripOption> options;
                for (int i = 0; i < snoozeChoices().size(); ++i)
                    options.append({snoozeChoices()[i].label, AnswerId::later, i});
                AnchoredMenu* menu = wendoStripMenu(this, trigger, options, [this](const WendoStripOption& option) {
                    later(*option.snooze);
                });
                wrap->add(menu);
                _controls << trigger;
                continue;
            }
            if (pick == AnswerId::ask)
                continue; // "Ask your Wendo" leads the row already
            AppButton* button = wendoStripButton(spec.label, QStringLiteral("wendo-strip-answer-") + answerWireName(pick),
                                                 AppButtonVariant::outline);
            button->setLoading(_busyKey == keyFor(pick));
            button->setInteractionEnabled(!busy);
            // After the kit's own tooltip rule, which clears it for a labelled button.
            button->QWidget::setToolTip(spec.hint);
            connect(button, &AppInteraction::tapped, this, [this, pick] { choose(pick); });
            wrap->add(button);
            _controls << button;
        }
        const QList<WendoStripOption> more = wendoStripMoreOptions(_item);
        if (!more.isEmpty()) {
            AppButton* trigger = wendoStripButton(QStringLiteral("More"), QStringLiteral("wendo-strip-more"),
                                                  AppButtonVariant::ghost);
            trigger->setInteractionEnabled(!busy);
            AnchoredMenu* menu = wendoStripMenu(this, trigger, more, [this](const WendoStripOption& option) {
                if (option.snooze)
                    later(*option.snooze);
                else
                    choose(option.answer);
            });
            wrap->add(menu);
            _controls << trigger;
        }
    }
    if (!_controls.isEmpty())
        _column->addWidget(wrap);
    else
        delete wrap;
    // The card builds the strip before it places it.
    setShownOncePlaced(*this, _column->count() > 0);
    updateGeometry();
}

void WendoStrip::askPressed()
{
    if (_busyKey)
        return;
    if (_done) {
        if (_item.askThreadId)
            spawn([](QPointer<QWidget> context, StateContainer* state, QString roomId) -> QCoro::Task<void> {
                co_await openWendoThreadById(context, *state, roomId);
            }(this, _state, *_item.askThreadId),
                  "dashboard: open the ask thread");
        return;
    }
    spawn([](QPointer<QWidget> context, StateContainer* state, AttentionItem item) -> QCoro::Task<void> {
        co_await giveAnswer(context, *state, item, AnswerId::ask);
    }(this, _state, _item),
          "dashboard: ask your Wendo");
}

void WendoStrip::choose(AnswerId answer)
{
    if (_busyKey)
        return;
    spawn(runChoose(answer), "dashboard: answer a card");
}

QCoro::Task<void> WendoStrip::runChoose(AnswerId answer)
{
    QPointer<WendoStrip> self(this);
    StateContainer* state = _state;
    const AttentionItem item = _item;
    const AnswerInput input = specOf(answer).input;
    if (input == AnswerInput::person || input == AnswerInput::personText) {
        const std::optional<PersonAnswerSheet::Pick> pick = co_await showPersonAnswerSheet(this, *state, answer);
        if (pick && self)
            co_await giveAnswer(self.data(), *state, item, answer, pick->actorId, pick->note);
        co_return;
    }
    if (input == AnswerInput::text) {
        const std::optional<QString> text = co_await showCorrectionSheet(this);
        if (text && self)
            co_await giveAnswer(self.data(), *state, item, answer, std::nullopt, *text);
        co_return;
    }
    co_await giveAnswer(this, *state, item, answer);
}

void WendoStrip::later(int snoozeChoice)
{
    if (_busyKey || snoozeChoice < 0 || snoozeChoice >= snoozeChoices().size())
        return;
    const Instant until = snoozeChoices()[snoozeChoice].at(Clock::instance().now());
    spawn([](QPointer<QWidget> context, StateContainer* state, AttentionItem item, Instant at) -> QCoro::Task<void> {
        co_await giveAnswer(context, *state, item, AnswerId::later, std::nullopt, std::nullopt, at);
    }(this, _state, _item, until),
          "dashboard: put a card off");
}

} // namespace tolvik
