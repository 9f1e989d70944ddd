#include "screens/dashboard/attention_card.h"

#include "core/goals/goal_route.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/presence/presence_providers.h"
#include "utils/time/clock.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/attention_conversation.h"
#include "screens/dashboard/wendo_strip.h"
#include "widgets/dashboard/needs_you_list.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/work/reference_chip.h"
#include "providers/state/window_owners.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

ThemedLabel* attentionText(const QString& text, const TextStyle& style, std::function<QColor()> color, bool wrap)
{
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color));
    label->setWordWrap(wrap);
    // Titles, summaries and names come from outside: never rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

std::function<QColor()> attentionInk(int step)
{
    return [step] { return currentTokens().ink(step); };
}

namespace {

constexpr char32_t kAttentionPlanningGlyph = 0xE06F; // chevron-right

Instant attentionCardNow(StateContainer& state)
{
    return windowClock(state).now();
}

// A rounded box filled with a colour at some opacity.
class AttentionTintBox : public QWidget
{
public:
    AttentionTintBox(std::function<QColor()> color, double opacity, QWidget* parent = nullptr)
        : QWidget(parent), _color(std::move(color)), _opacity(opacity)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(_color(), _opacity));
        painter.drawRoundedRect(QRectF(rect()), currentTokens().radii.medium, currentTokens().radii.medium);
    }

private:
    std::function<QColor()> _color;
    double _opacity;
};

// The quotation's rule at its left.
class AttentionQuote : public QWidget
{
public:
    explicit AttentionQuote(const QString& text, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 0, 0);
        row->addWidget(attentionText(text, AppleTypography::role(400, 12), attentionInk(70)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 2, height()), currentTokens().ink(20));
    }
};

// A tinted sentence with an optional button at its end.
QWidget* attentionNotice(std::function<QColor()> color, const QString& text, AppButton* button)
{
    auto* box = new AttentionTintBox(color, 0.10);
    box->setObjectName(QStringLiteral("attention-notice"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    auto* label = attentionText(text, AppleTypography::role(500, 12), color);
    label->setObjectName(QStringLiteral("attention-notice-text"));
    row->addWidget(label, 1);
    if (button)
        row->addWidget(button, 0, Qt::AlignVCenter);
    return box;
}

AppButton* attentionSmallOutline(const QString& label)
{
    auto* button = new AppButton(label);
    button->setSize(AppButtonSize::xs);
    button->setVariant(AppButtonVariant::outline);
    return button;
}

QString attentionNames(const QList<AttentionPerson>& people, const std::optional<QString>& me)
{
    QStringList names;
    for (const AttentionPerson& person : people) {
        if (me && person.id == *me)
            continue;
        names.append(person.name);
    }
    return names.join(QStringLiteral(", "));
}

QWidget* attentionPlanningLink(const AttentionPlanningRef& ref)
{
    const QString title = ref.title.isEmpty() ? QStringLiteral("Untitled") : ref.title;
    auto* link = new AppButton(title);
    link->setObjectName(QStringLiteral("attention-planning-link"));
    link->setVariant(AppButtonVariant::ghost);
    link->setSize(AppButtonSize::xs);
    link->setTrailingIcon(kAttentionPlanningGlyph);
    link->setCursor(Qt::PointingHandCursor);
    QObject::connect(link, &AppButton::tapped, link, [link, ref] { openPlanning(link, ref); });
    return link;
}

} // namespace

// ---- kind label ----

QColor AttentionKindLabel::tintOf(AttentionKind kind)
{
    return attentionKindTint(kind);
}

AttentionKindLabel::AttentionKindLabel(AttentionKind kind, QWidget* parent)
    : TagPill(attentionKindLabel(kind).toUpper(), tintOf(kind), withOpacity(tintOf(kind), 0.15), std::nullopt,
              TagPillOptions{false, true, 700, 0, std::nullopt, {}}, parent)
{
    setObjectName(QStringLiteral("attention-kind-label"));
}

// ---- summary ----

AttentionSummaryBlock::AttentionSummaryBlock(const AttentionItem& item, bool compact, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("attention-summary"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new AttentionTintBox([] { return currentTokens().colors.mePrimary; }, 0.05);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(attentionText(item.summary.byAssistant ? QStringLiteral("Wendo's summary")
                                                                 : QStringLiteral("Summary"),
                                        AppleTypography::captionStyle().withWeight(700),
                                        [] { return currentTokens().colors.mePrimary; }));
    const auto section = [&](const QString& heading, const QString& text) {
        TextStyle headingStyle = AppleTypography::role(700, 10);
        headingStyle.letterSpacing = 0.6;
        column->addWidget(attentionText(heading.toUpper(), headingStyle, attentionInk(40)));
        const QString shown = text.trimmed().isEmpty() ? QStringLiteral("Nothing recorded.") : text;
        auto* body = attentionText(shown, AppleTypography::role(400, 12), attentionInk(80));
        body->setObjectName(QStringLiteral("attention-summary-text"));
        if (compact)
            body->setMaximumHeight(qCeil(AppleTypography::role(400, 12).lineHeightPx() * 3));
        column->addWidget(body);
    };
    section(QStringLiteral("What happened"), item.summary.happened);
    section(QStringLiteral("Where it stands"), item.summary.stands);
    section(QStringLiteral("What it needs from you"), item.summary.needs);
}

void openPlanning(QWidget* context, const AttentionPlanningRef& ref)
{
    if (RouterView* router = routerViewAbove(context))
        router->push(goalRoute(ref.id));
}

// ---- command bar ----

namespace {

struct AttentionBarFlags
{
    std::optional<QString> busy;
    std::optional<QString> failure;
    bool operator==(const AttentionBarFlags&) const = default;
};

} // namespace

AttentionActionBar::AttentionActionBar(StateContainer& state, AttentionItem item, QWidget* parent)
    : QWidget(parent), _state(&state), _item(std::move(item))
{
    setObjectName(QStringLiteral("attention-action-bar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const QString id = _item.id;
    listen(select(state.read(attentionProvider),
                  [id](const AttentionListState& s) {
                      AttentionBarFlags flags;
                      if (const auto it = s.busy.constFind(id); it != s.busy.constEnd())
                          flags.busy = *it;
                      if (const auto it = s.failed.constFind(id); it != s.failed.constEnd())
                          flags.failure = it->message;
                      return flags;
                  }),
           this, [this](const AttentionBarFlags&) { rebuild(); });
    rebuild();
}

AppButton* AttentionActionBar::buttonFor(const QString& actionId) const
{
    return findChild<AppButton*>(QStringLiteral("attention-action:") + actionId);
}

void AttentionActionBar::retire()
{
    _retired = true;
    hide();
    deleteLater();
}

void AttentionActionBar::rebuild()
{
    if (_retired)
        return;
    if (_note)
        _noteText = _note->text();
    delete _body;
    _body = nullptr;
    _note = nullptr;
    _confirm = nullptr;
    _retry = nullptr;

    AttentionNotifier& holder = _state->read(attentionProvider);
    const AttentionListState& s = holder.state();
    const std::optional<QString> busy =
        s.busy.contains(_item.id) ? std::optional<QString>(s.busy.value(_item.id)) : std::nullopt;
    const auto failure = s.failed.constFind(_item.id);
    QList<std::pair<AttentionAction, ActionRunner>> runnable;
    for (const AttentionAction& action : _item.actions) {
        if (std::optional<ActionRunner> runner = holder.runnerFor(action))
            runnable.append({action, *runner});
    }
    if (runnable.isEmpty() && failure == s.failed.constEnd()) {
        hide();
        return;
    }
    show();
    _body = new QWidget(this);
    layout()->addWidget(_body);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    if (!runnable.isEmpty()) {
        auto* buttons = new WrapRow(8);
        for (const auto& entry : runnable) {
            const AttentionAction action = entry.first;
            auto* button = new AppButton(action.label);
            button->setObjectName(QStringLiteral("attention-action:") + action.id);
            button->setSize(AppButtonSize::sm);
            button->setVariant(action.primary ? AppButtonVariant::primary : AppButtonVariant::outline);
            button->setLoading(busy && *busy == action.id);
            button->setInteractionEnabled(!busy);
            connect(button, &AppButton::tapped, this, [this, action] { press(action); });
            buttons->add(button);
        }
        column->addWidget(buttons);
    }

    // An approval's edited arguments are shown before it can run: what is approved is what was seen.
    for (const auto& entry : runnable) {
        const ActionRunner& runner = entry.second;
        if (!runner.editedArguments)
            continue;
        auto* shown = attentionText(QStringLiteral("Edited arguments: ") +
                                            QString::fromStdString(runner.editedArguments->dump(2)),
                                        AppleTypography::role(400, 11), attentionInk(70));
        shown->setObjectName(QStringLiteral("attention-edited-arguments"));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(shown);
    }

    if (_noteAction) {
        const auto open = std::find_if(runnable.begin(), runnable.end(),
                                       [this](const auto& entry) { return entry.first.id == *_noteAction; });
        if (open == runnable.end()) {
            _noteAction.reset();
        } else {
            const AttentionAction action = open->first;
            const bool needsText = open->second.needsText;
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("attention-note-box"));
            auto* boxColumn = new QVBoxLayout(box);
            boxColumn->setContentsMargins(0, 0, 0, 0);
            _note = new AppInput(AppInputVariant::standard, 5);
            _note->setHintText(needsText ? QStringLiteral("Say why. It is kept with the decision.")
                                         : QStringLiteral("Add a note, or leave it empty."));
            _note->setText(_noteText);
            boxColumn->addWidget(_note);
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            auto* cancel = new AppButton(QStringLiteral("Cancel"));
            cancel->setSize(AppButtonSize::sm);
            cancel->setVariant(AppButtonVariant::ghost);
            connect(cancel, &AppButton::tapped, this, [this] {
                _noteAction.reset();
                rebuild();
            });
            row->addWidget(cancel);
            _confirm = new AppButton(action.label);
            _confirm->setObjectName(QStringLiteral("attention-note-confirm"));
            _confirm->setSize(AppButtonSize::sm);
            _confirm->setLoading(busy && *busy == action.id);
            const auto follow = [this, needsText, busy](const QString& text) {
                if (_confirm)
                    _confirm->setInteractionEnabled(!busy && (!needsText || !text.trimmed().isEmpty()));
            };
            follow(_noteText);
            connect(_note, &AppInput::textChanged, this, [this, follow](const QString& text) {
                _noteText = text;
                follow(text);
            });
            connect(_confirm, &AppButton::tapped, this, [this, action] { runNoted(action); });
            row->addWidget(_confirm);
            boxColumn->addLayout(row);
            column->addWidget(box);
            _note->setFocus();
        }
    }

    if (failure != s.failed.constEnd()) {
        auto* row = new QHBoxLayout;
        auto* message = attentionText(failure->message, AppleTypography::captionStyle(),
                                          [] { return currentTokens().colors.destructive; });
        message->setObjectName(QStringLiteral("attention-failure"));
        row->addWidget(message, 1);
        _retry = attentionSmallOutline(QStringLiteral("Retry"));
        const std::function<void()> retry = failure->retry;
        connect(_retry, &AppButton::tapped, this, [retry] {
            if (retry)
                retry();
        });
        row->addWidget(_retry);
        column->addLayout(row);
    }
}

void AttentionActionBar::press(const AttentionAction& action)
{
    const std::optional<ActionRunner> runner = _state->read(attentionProvider).runnerFor(action);
    if (!runner)
        return;
    if (runner->takesText) {
        _noteAction = _noteAction == action.id ? std::nullopt : std::optional<QString>(action.id);
        rebuild();
        return;
    }
    QPointer<AttentionActionBar> self(this);
    spawn(
        [](QPointer<AttentionActionBar> bar, AttentionItem item, AttentionAction chosen, bool edited) -> QCoro::Task<void> {
            if (!bar)
                co_return;
            StateContainer* state = bar->_state;
            (void)co_await state->read(attentionProvider).runAction(item, chosen, {}, edited);
        }(self, _item, action, runner->editedArguments.has_value()),
        "attention action");
}

void AttentionActionBar::runNoted(const AttentionAction& action)
{
    const std::optional<ActionRunner> runner = _state->read(attentionProvider).runnerFor(action);
    const QString note = _noteText.trimmed();
    if (!runner || (runner->needsText && note.isEmpty()))
        return;
    QPointer<AttentionActionBar> self(this);
    spawn(
        [](QPointer<AttentionActionBar> bar, AttentionItem item, AttentionAction chosen, QString text,
           bool edited) -> QCoro::Task<void> {
            if (!bar)
                co_return;
            StateContainer* state = bar->_state;
            const bool ran = co_await state->read(attentionProvider).runAction(item, chosen, text, edited);
            if (ran && bar) {
                bar->_noteAction.reset();
                bar->_noteText.clear();
                if (bar->_note)
                    bar->_note->setText({});
                bar->rebuild();
            }
        }(self, _item, action, note, runner->editedArguments.has_value()),
        "attention noted action");
}

// ---- card ----

namespace {

struct AttentionCardFlags
{
    bool busy = false;
    std::optional<AttentionDoneRecord> done;
    std::optional<AttentionItem> item;
    bool operator==(const AttentionCardFlags&) const = default;
};

} // namespace

AttentionCard::AttentionCard(StateContainer& state, AttentionItem item, QWidget* parent, QWidget* trailing)
    : QWidget(parent), _state(&state), _item(std::move(item))
{
    setObjectName(QStringLiteral("attention-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(16);

    // Header line: kind, planning links, age.
    auto* head = new WrapRow(8);
    head->add(new AttentionKindLabel(_item.kind));
    if (_item.project)
        head->add(attentionPlanningLink(*_item.project));
    if (_item.goal && (!_item.project || _item.project->id != _item.goal->id))
        head->add(attentionPlanningLink(*_item.goal));
    if (_item.createdAt)
        head->add(attentionText(formatRelativeTime(*_item.createdAt, attentionCardNow(state)),
                                    AppleTypography::captionStyle(), attentionInk(40)));
    content->addWidget(head);

    auto* title = attentionText(_item.title.isEmpty() ? QStringLiteral("Untitled") : _item.title,
                                    AppleTypography::headingStyle().withWeight(600), attentionInk(90));
    title->setObjectName(QStringLiteral("attention-title"));
    content->addWidget(title);

    const std::optional<QString> me = state.read(ownUserIdProvider).state();
    QStringList meta;
    if (_item.raisedBy)
        meta.append(QStringLiteral("Raised by ") + _item.raisedBy->name);
    const QString waiting = attentionNames(_item.waitsOn, me);
    if (!waiting.isEmpty())
        meta.append(QStringLiteral("Also waiting on ") + waiting);
    if (!meta.isEmpty()) {
        auto* line = attentionText(meta.join(QStringLiteral(" \u00B7 ")), AppleTypography::captionStyle(),
                                       attentionInk(40));
        line->setObjectName(QStringLiteral("attention-meta"));
        content->addWidget(line);
    }
    if (_item.said && !_item.said->trimmed().isEmpty())
        content->addWidget(new AttentionQuote(*_item.said));
    content->addWidget(new AttentionSummaryBlock(_item, false));

    // Images of the excerpt open their conversation, so without one they are not shown.
    if (_item.home) {
        auto* images = new WrapRow(8);
        images->setObjectName(QStringLiteral("attention-excerpt-images"));
        const AttentionHome home = *_item.home;
        for (const AttentionMessage& message : _item.excerpt) {
            for (const AttentionImage& image : message.images) {
                auto* tile = new AttentionExcerptImage(state, image);
                connect(tile, &AttentionExcerptImage::pressed, this, [this, home] { openConversation(this, home); });
                images->add(tile);
            }
        }
        if (images->findChildren<AttentionExcerptImage*>().isEmpty())
            delete images;
        else
            content->addWidget(images);
        _conversationSlot = new QWidget;
        auto* slot = new QVBoxLayout(_conversationSlot);
        slot->setContentsMargins(0, 0, 0, 0);
        content->addWidget(_conversationSlot);
    }

    _status = new QWidget;
    auto* statusColumn = new QVBoxLayout(_status);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(12);
    content->addWidget(_status);

    if (!_item.refs.isEmpty()) {
        content->addWidget(attentionText(QStringLiteral("Related"), AppleTypography::captionStyle().withWeight(600),
                                             attentionInk(50)));
        auto* refs = new WrapRow(6);
        refs->setObjectName(QStringLiteral("attention-related"));
        for (const WorkRef& ref : _item.refs)
            refs->add(new RefChip(ref));
        content->addWidget(refs);
    }
    if (trailing)
        content->addWidget(trailing);
    content->addStretch(1);

    auto* scroll = new QScrollArea;
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("attention-card-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    const bool done = state.read(attentionProvider).state().doneFor(_item.id).has_value();
    _strip = new WendoStrip(state, _item, done);
    column->addWidget(_strip);

    const QString id = _item.id;
    listen(select(state.read(attentionProvider),
                  [id](const AttentionListState& s) {
                      return AttentionCardFlags{s.busy.contains(id), s.doneFor(id), s.itemFor(id)};
                  }),
           this, [this](const AttentionCardFlags& flags) {
               if (flags.item)
                   _item = *flags.item;
               rebuildStatus();
           });
    rebuildStatus();
}

void AttentionCard::rebuildStatus()
{
    const AttentionListState& s = _state->read(attentionProvider).state();
    const bool busy = s.busy.contains(_item.id);
    const std::optional<AttentionDoneRecord> done = s.doneFor(_item.id);
    auto* column = static_cast<QVBoxLayout*>(_status->layout());
    // The command bar survives rebuilds while the card is open, so its note box stays.
    for (QWidget* child : _status->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != _bar) {
            child->hide();
            child->deleteLater();
        }
    }
    _noticeButton = nullptr;
    _noticeText.clear();
    // The reply box is offered only while the card is not settled; its words stay as the draft.
    if (_conversationSlot && (!_conversation || (_conversation->replyBox() != nullptr) == done.has_value())) {
        if (_conversation) {
            _conversation->hide();
            _conversation->deleteLater();
        }
        _conversation = new AttentionConversation(*_state, _item, *_item.home, !done.has_value(), _conversationSlot);
        _conversationSlot->layout()->addWidget(_conversation);
    }

    if (done) {
        if (_bar) {
            _bar->retire();
            _bar = nullptr;
        }
        _noticeText = done->label + QLatin1Char('.');
        if (done->undoable) {
            _noticeButton = attentionSmallOutline(QStringLiteral("Undo"));
            _noticeButton->setInteractionEnabled(!busy);
            const QString id = _item.id;
            StateContainer* state = _state;
            connect(_noticeButton, &AppButton::tapped, this, [state, id] {
                spawn(state->read(attentionProvider).undo(id), "attention undo");
            });
        }
        column->insertWidget(0, attentionNotice([] { return currentTokens().colors.success; }, _noticeText,
                                                _noticeButton));
        return;
    }
    if (_item.state == AttentionState::later) {
        _noticeText = _item.notBefore ? QStringLiteral("Put off. Back ") +
                                            returnsAt(*_item.notBefore, attentionCardNow(*_state)) + QLatin1Char('.')
                                      : QStringLiteral("Put off.");
        _noticeButton = attentionSmallOutline(QStringLiteral("Bring back now"));
        _noticeButton->setInteractionEnabled(!busy);
        const AttentionItem item = _item;
        StateContainer* state = _state;
        connect(_noticeButton, &AppButton::tapped, this, [state, item] {
            spawn(state->read(attentionProvider).bringBack(item), "attention bring back");
        });
        column->insertWidget(0, attentionNotice(attentionInk(70), _noticeText, _noticeButton));
    }
    if (!_bar) {
        _bar = new AttentionActionBar(*_state, _item, _status);
        column->addWidget(_bar);
    }
}

} // namespace tolvik
