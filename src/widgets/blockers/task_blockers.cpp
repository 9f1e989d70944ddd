#include "widgets/blockers/task_blockers.h"

#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/stages/blocker_action.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/blockers/blocker_waits_on_field.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/text/title_line_pill.h"
#include "widgets/work/reference_chip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The glyph of the "Add blocker" menu item.
constexpr char32_t kBlockedPillGlyph = 0xE051;
constexpr int kPillTextMaxWidth = 420;

class BlockerGlyph : public QWidget
{
public:
    explicit BlockerGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(12, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(0, 1, 12, 12), kBlockedPillGlyph, 12, currentTokens().color(ColorRole::Error));
    }
};

// One line of text cut with an ellipsis when it does not fit.
class BlockerElidedText : public QWidget
{
public:
    BlockerElidedText(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMaximumWidth(kPillTextMaxWidth);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {std::min(metrics.horizontalAdvance(_text) + 2, kPillTextMaxWidth), metrics.height()};
    }
    QSize minimumSizeHint() const override { return {24, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(AppleTypography::captionStyle().toFont());
        painter.setPen(currentTokens().ink(50));
        const QString shown = QFontMetrics(painter.font()).elidedText(_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }

private:
    QString _text;
};

AppButton* blockerLineButton(const QString& label, const char* name, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setObjectName(QLatin1String(name));
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    return button;
}

QString blockerChipKey(const WorkRef& ref)
{
    for (const QString& part : {ref.id, ref.url, ref.email, ref.title})
        if (!part.isEmpty())
            return part;
    return {};
}

bool widgetInside(const QWidget* widget, const QWidget* area)
{
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (at == area)
            return true;
    return false;
}

} // namespace

// ---- BlockedPill ----

QStringList BlockedPill::pieces(const Blocker& blocker)
{
    const BlockerParts parts = blockerParts(blocker);
    QStringList out;
    if (!parts.lead.isEmpty())
        out.append(parts.lead);
    // A waited-on reference has its own chip in the line.
    if (!waitedOnRef(blocker) && parts.name)
        out.append(QStringLiteral("waiting on ") + *parts.name);
    return out;
}

QString BlockedPill::describe(const Blocker& blocker)
{
    const BlockerParts parts = blockerParts(blocker);
    QStringList out;
    if (!parts.lead.isEmpty())
        out.append(parts.lead);
    if (parts.name)
        out.append(parts.prefixed ? QStringLiteral("waiting on ") + *parts.name : *parts.name);
    return out.join(QStringLiteral(" · "));
}

BlockedPill::BlockedPill(const Blocker& blocker, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("blocker-pill"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new BlockerGlyph(content), 0, Qt::AlignVCenter);
    row->addSpacing(6);
    auto* blocked = new ThemedLabel(
        QStringLiteral("Blocked"),
        [] { return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont(); },
        [] { return currentTokens().color(ColorRole::Error); }, content);
    blocked->setTextFormat(Qt::PlainText);
    row->addWidget(blocked, 0, Qt::AlignVCenter);
    const QStringList shown = pieces(blocker);
    if (!shown.isEmpty()) {
        _text = QStringLiteral(" · ") + shown.join(QStringLiteral(" · "));
        auto* rest = new BlockerElidedText(_text, content);
        rest->setObjectName(QStringLiteral("blocker-pill-text"));
        rest->setFont(AppleTypography::captionStyle().toFont());
        row->addWidget(rest, 1, Qt::AlignVCenter);
    }
    auto* pill = new TitleLinePill(content, false, this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pill);
    const QString tip = describe(blocker);
    setToolTip(tip.isEmpty() ? QStringLiteral("Blocked") : tip);
}

// ---- BlockedLine ----

BlockedLine::BlockedLine(const Blocker& blocker, bool canEdit, bool first, BlockerLineBusy busy, QWidget* parent)
    : QWidget(parent), _blocker(blocker)
{
    setObjectName(QStringLiteral("blocker-") + blocker.id);
    auto* flow = new SectionFlowLayout(this, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new BlockedPill(blocker, this));
    for (const WorkRef& ref : blocker.waitsOn()) {
        std::function<void(const WorkRef&)> open;
        if (ref.kind == WorkRefKind::task && !ref.id.isEmpty())
            open = [this](const WorkRef& task) { Q_EMIT openTaskRequested(task.id); };
        auto* chip = new RefChip(ref, std::move(open), this);
        chip->setObjectName(QStringLiteral("blocker-ref-") + workRefKindWireName(ref.kind) + QLatin1Char('-')
                            + blockerChipKey(ref));
        flow->addWidget(chip);
    }
    if (first) {
        auto* tag = new AlphaTag(true, this);
        tag->setObjectName(QStringLiteral("blocker-alpha"));
        flow->addWidget(tag);
    }
    if (isPendingBlocker(blocker)) {
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, this);
        spinner->setObjectName(QStringLiteral("blocker-pending"));
        spinner->setColor(currentTokens().ink(30));
        flow->addWidget(spinner);
        return;
    }
    const bool idle = !busy.clearing && !busy.makingTask;
    if (canEdit) {
        _unblock = blockerLineButton(QStringLiteral("Unblock"), "blocker-unblock", this);
        _unblock->setInteractionEnabled(idle);
        _unblock->setLoading(busy.clearing);
        connect(_unblock, &AppInteraction::tapped, this, [this] { Q_EMIT unblockRequested(); });
        flow->addWidget(_unblock);
        if (!blocker.waitsOnTask) {
            _makeTask = blockerLineButton(QStringLiteral("Make it a task"), "blocker-make-task", this);
            _makeTask->setInteractionEnabled(idle);
            _makeTask->setLoading(busy.makingTask);
            connect(_makeTask, &AppInteraction::tapped, this, [this] { Q_EMIT makeTaskRequested(); });
            flow->addWidget(_makeTask);
        }
    }
    const BlockerAction action = blockerAction(blocker, canEdit);
    if (action.kind == BlockerActionKind::remindPerson) {
        _remind = blockerLineButton(action.label, "blocker-remind", this);
        _remind->setInteractionEnabled(!busy.reminding);
        _remind->setLoading(busy.reminding);
        connect(_remind, &AppInteraction::tapped, this, [this] { Q_EMIT remindRequested(); });
        flow->addWidget(_remind);
    }
}

// ---- BlockerReasonField ----

BlockerReasonField::BlockerReasonField(BlockerInput start, bool blurCancels, QWidget* parent)
    : QWidget(parent), _waited(std::move(start.waitsOn)), _blurCancels(blurCancels)
{
    setObjectName(QStringLiteral("blocker-composer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _input = new AppInput(AppInputVariant::compact, 1, this);
    _input->setObjectName(QStringLiteral("blocker-reason-field"));
    _input->setHintText(QStringLiteral("Why is it blocked?"));
    _input->setAccessibleName(QStringLiteral("Why is it blocked?"));
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor())) {
        line->setMaxLength(kReasonMaxLength);
        line->setAccessibleName(QStringLiteral("Why is it blocked?"));
        line->setObjectName(QStringLiteral("blocker-reason"));
        line->installEventFilter(this);
    }
    _input->setText(start.reason);
    row->addWidget(_input, 1);
    _save = new AppButton(QStringLiteral("Save"), this);
    _save->setObjectName(QStringLiteral("blocker-reason-save"));
    _save->setVariant(AppButtonVariant::primary);
    _save->setSize(AppButtonSize::sm);
    _save->setInteractionEnabled(!start.reason.trimmed().isEmpty());
    row->addWidget(_save);
    column->addLayout(row);
    _waitsOn = new BlockerWaitsOnField(_waited, this);
    column->addWidget(_waitsOn);

    connect(_input, &AppInput::textChanged, this,
            [this](const QString& text) { _save->setInteractionEnabled(!text.trimmed().isEmpty()); });
    connect(_input, &AppInput::submitted, this, [this](const QString&) { submit(); });
    connect(_save, &AppInteraction::tapped, this, [this] { submit(); });
    connect(_waitsOn, &BlockerWaitsOnField::changed, this, [this](const std::optional<WorkRef>& ref) { _waited = ref; });
    connect(_waitsOn, &BlockerWaitsOnField::pickRequested, this, &BlockerReasonField::pickRequested);
    if (_blurCancels) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusMoved(now); });
        qApp->installEventFilter(this);
    }
}

BlockerReasonField::~BlockerReasonField()
{
    // The children going next move focus: nothing may read them half destroyed.
    disconnect(qApp, nullptr, this, nullptr);
    _input = nullptr;
    if (_blurCancels)
        qApp->removeEventFilter(this);
}

BlockerInput BlockerReasonField::current() const
{
    return BlockerInput{_input ? _input->text() : QString(), _waited};
}

void BlockerReasonField::setWaitsOn(std::optional<WorkRef> ref)
{
    _waited = ref;
    _waitsOn->setCurrent(std::move(ref));
}

void BlockerReasonField::submit()
{
    const BlockerInput record = current();
    if (record.reason.trimmed().isEmpty())
        return;
    Q_EMIT submitted(record);
}

bool BlockerReasonField::liesOnTop() const
{
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(this);
    const PanelRoute* mine = PanelRoute::of(this);
    if (!mine)
        return routes.isEmpty();
    return !routes.isEmpty() && routes.last() == mine;
}

void BlockerReasonField::onFocusMoved(QWidget* now)
{
    if (!_blurCancels || !_input || !isVisible() || (now && widgetInside(now, this)))
        return;
    if (!liesOnTop() || !current().isEmpty())
        return;
    QPointer<BlockerReasonField> self(this);
    // After the focus change finishes: the cancel may take this composer away.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible())
                Q_EMIT self->cancelled();
        },
        Qt::QueuedConnection);
}

void BlockerReasonField::keyPressEvent(QKeyEvent* event)
{
    // Escape anywhere in the composer but the typed field (which takes its own) cancels.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BlockerReasonField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && _input && watched == _input->editor()
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT cancelled();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // A press on a widget that takes no focus leaves focus here; it counts as leaving too.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target->window() == window() && !widgetInside(target, this))
            onFocusMoved(target);
    }
    return QWidget::eventFilter(watched, event);
}

void BlockerReasonField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focusAsked)
        return;
    _focusAsked = true;
    QPointer<BlockerReasonField> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible() && self->_input)
                self->_input->editor()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// ---- TaskBlockers ----

TaskBlockers::TaskBlockers(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-blockers"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 6, 0, 0);
    _column->setSpacing(6);
    hide();
}

TaskBlockers::~TaskBlockers()
{
    if (_panel && !_panel->isFinished())
        _panel->dismiss();
}

bool TaskBlockers::panelOpen() const
{
    return _panel != nullptr;
}

PanelRoute* TaskBlockers::panel() const
{
    return _panel;
}

bool TaskBlockers::composerInline() const
{
    const QWidget* host = window();
    return _adding && isDesktopWidth(host ? host->width() : width());
}

void TaskBlockers::setInputs(const Task& task, bool canEdit, bool adding)
{
    const bool identityChanged = task->id != _task->id;
    _task = task;
    _canEdit = canEdit;
    if (identityChanged) {
        _busy.clear();
        _saved = {};
    }
    const bool opened = adding && !_adding;
    _adding = adding;
    rebuild();
    if (opened)
        askForPanel();
}

void TaskBlockers::setBusy(const QString& blockerId, BlockerLineBusy busy)
{
    if (busy == BlockerLineBusy{})
        _busy.remove(blockerId);
    else
        _busy.insert(blockerId, busy);
    _shownList.reset(); // the line draws its marks again
    rebuild();
}

void TaskBlockers::restoreInput(BlockerInput input)
{
    _saved = std::move(input);
    setAdding(true);
}

void TaskBlockers::chooseWaitsOn(const WorkRef& ref)
{
    if (_composer)
        _composer->setWaitsOn(ref);
}

QList<BlockedLine*> TaskBlockers::lines() const
{
    QList<BlockedLine*> out;
    for (int i = 0; i < _column->count(); ++i)
        if (auto* line = qobject_cast<BlockedLine*>(_column->itemAt(i)->widget()))
            out.append(line);
    return out;
}

void TaskBlockers::setAdding(bool adding)
{
    if (adding == _adding)
        return;
    _adding = adding;
    QPointer<TaskBlockers> self(this);
    Q_EMIT addingChanged(adding);
    if (!self)
        return;
    rebuild();
    if (adding)
        askForPanel();
}

void TaskBlockers::cancel()
{
    _saved = {};
    if (_panel && !_panel->isFinished())
        _panel->dismiss();
    setAdding(false);
}

void TaskBlockers::submit(const BlockerInput& input)
{
    const QString reason = input.reason.trimmed();
    if (reason.isEmpty())
        return;
    _saved = {};
    QPointer<TaskBlockers> self(this);
    setAdding(false);
    if (self)
        Q_EMIT addRequested(BlockerInput{reason, input.waitsOn});
}

BlockerReasonField* TaskBlockers::makeComposer(bool blurCancels, QWidget* parent)
{
    auto* composer = new BlockerReasonField(_saved, blurCancels, parent);
    connect(composer, &BlockerReasonField::pickRequested, this, &TaskBlockers::pickRequested);
    return composer;
}

void TaskBlockers::rebuild()
{
    const QList<Blocker> list = _task->blockers.value_or(QList<Blocker>{});
    const bool inlineNow = composerInline();
    // The composer keeps its typing across redraws that change nothing it stands in.
    if (_shownList == list && _shownInline == inlineNow && _shownCanEdit == _canEdit
        && (!inlineNow || _composer))
        return;
    if (_composer && inlineNow && _shownInline && !PanelRoute::of(_composer))
        _saved = _composer->current();
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (_composer && !PanelRoute::of(_composer))
        _composer = nullptr;
    _shownList = list;
    _shownInline = inlineNow;
    _shownCanEdit = _canEdit;
    for (auto it = _busy.begin(); it != _busy.end();) {
        const bool held = std::any_of(list.cbegin(), list.cend(), [&it](const Blocker& b) { return b.id == it.key(); });
        it = held ? std::next(it) : _busy.erase(it);
    }
    if (list.isEmpty() && !inlineNow) {
        hide();
        return;
    }
    for (int i = 0; i < list.size(); ++i) {
        const Blocker& blocker = list[i];
        auto* line = new BlockedLine(blocker, _canEdit, i == 0, _busy.value(blocker.id), this);
        connect(line, &BlockedLine::unblockRequested, this, [this, blocker] { Q_EMIT unblockRequested(blocker); });
        connect(line, &BlockedLine::makeTaskRequested, this, [this, blocker] { Q_EMIT makeTaskRequested(blocker); });
        connect(line, &BlockedLine::remindRequested, this, [this, blocker] { Q_EMIT remindRequested(blocker); });
        connect(line, &BlockedLine::openTaskRequested, this, &TaskBlockers::openTaskRequested);
        _column->addWidget(line);
    }
    if (inlineNow) {
        auto* composer = makeComposer(true, this);
        connect(composer, &BlockerReasonField::submitted, this, [this](const BlockerInput& input) { submit(input); });
        connect(composer, &BlockerReasonField::cancelled, this, [this] { cancel(); });
        _composer = composer;
        _column->addWidget(composer);
    }
    show();
}

void TaskBlockers::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_adding && composerInline() != _shownInline)
        rebuild();
}

void TaskBlockers::askForPanel()
{
    QPointer<TaskBlockers> self(this);
    // Once the current frame is drawn, and only if it still applies then.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->openPanel();
        },
        Qt::QueuedConnection);
}

void TaskBlockers::openPanel()
{
    // The section hides itself while it has nothing to show; its window must still be up.
    const QWidget* host = window();
    if (!host || !host->isVisible())
        return;
    if (!_adding || _panel || isDesktopWidth(host ? host->width() : width()))
        return;
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(AdaptivePanel::titleText(QStringLiteral("Add blocker")));
    titleRow->addWidget(new AlphaTag(true, title));
    titleRow->addStretch(1);
    QPointer<TaskBlockers> self(this);
    PanelRoute* route = openAdaptivePanel(
        this,
        [self, title](PanelRoute& route) -> QWidget* {
            auto* composer = self->makeComposer(false, nullptr);
            QPointer<PanelRoute> guarded(&route);
            connect(composer, &BlockerReasonField::submitted, composer, [guarded](const BlockerInput& input) {
                if (guarded && !guarded->isFinished())
                    guarded->close(input);
            });
            connect(composer, &BlockerReasonField::cancelled, composer, [guarded] {
                if (guarded && !guarded->isFinished())
                    guarded->dismiss();
            });
            self->_composer = composer;
            auto* panel = new AdaptivePanel(title, composer, {}, 360, 0, false, true);
            panel->setObjectName(QStringLiteral("blocker-panel"));
            return panel;
        },
        AdaptivePanelOptions{.followContentSize = true});
    _panel = route;
    auto waitForPanel = [](QPointer<TaskBlockers> self, QPointer<PanelRoute> route) -> QCoro::Task<void> {
        if (!route)
            co_return;
        QCoro::Task<std::optional<std::any>> waiting = route->result();
        const std::optional<std::any> value = co_await waiting;
        if (!self)
            co_return;
        self->_panel = nullptr;
        self->_composer = nullptr;
        const BlockerInput* input = value ? std::any_cast<BlockerInput>(&*value) : nullptr;
        if (input)
            self->submit(*input);
        else
            self->cancel();
    };
    spawn(waitForPanel(self, QPointer<PanelRoute>(route)), "waiting for the add-blocker panel");
}

} // namespace tolvik
