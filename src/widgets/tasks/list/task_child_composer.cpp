#include "widgets/tasks/list/task_child_composer.h"

#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/ui/widget_of.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/list/task_composer_row.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/typed_ahead_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tolvik {

namespace {
constexpr char32_t kChildPlusGlyph = 0xE13D;
constexpr char32_t kChildThreadGlyph = 0xE40D;
constexpr char32_t kChildDocumentGlyph = 0xE0CC;
constexpr char32_t kChildTerminalGlyph = 0xE181;

QString lowered(const QString& label)
{
    return label.toLower();
}

// A key that starts a title: a letter, digit or sign without command modifiers. Space is not one,
// so that Space on a highlighted row still chooses it.
bool childComposerStartsTitle(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
}
} // namespace

// The 24-point "+" box of the compact form; a small spinner while busy.
class TaskChildComposer::CompactTrigger final : public AppInteraction
{
public:
    explicit CompactTrigger(QWidget* parent = nullptr) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("taskChildComposerTrigger"));
        setTouchTarget(false);
        _spinner = new AppSpinner(AppSpinnerSize::xs, this);
        _spinner->move(6, 6);
        _spinner->hide();
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setBusy(bool busy)
    {
        _busy = busy;
        _spinner->setVisible(busy);
        setInteractionEnabled(!busy);
        update();
    }
    bool showsSpinner() const { return _spinner->isVisible(); }

protected:
    QSize contentSize() const override { return {24, 24}; }
    double paintOpacity() const override { return _busy ? 0.6 : 1.0; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        if (state.hot()) {
            const double radius = AppRadii(tokens).radiusMd();
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(InkStep::ink10));
            painter.drawRoundedRect(box, radius, radius);
        }
        if (!_busy)
            paintAppGlyph(painter, box, kChildPlusGlyph, 14, tokens.ink(state.hot() ? InkStep::ink70 : InkStep::ink30));
        paintFocusRing(painter, box, AppRadii(tokens).radiusMd(), tokens, focusProgress());
    }

private:
    AppSpinner* _spinner = nullptr;
    bool _busy = false;
};

TaskChildComposer::TaskChildComposer(TaskChildComposerInputs inputs, Create onCreate, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _onCreate(std::move(onCreate))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildMenu();
    apply();
}

TaskChildComposer::~TaskChildComposer() = default;

void TaskChildComposer::buildMenu()
{
    delete _menu;
    _addRow = nullptr;
    _compact = nullptr;
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 160;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            AppInteraction* trigger = nullptr;
            if (_in.compact) {
                _compact = new CompactTrigger;
                trigger = _compact;
            } else {
                _addRow = new TaskAddRow(_in.addLabel, _in.indent, QString());
                trigger = _addRow;
            }
            connect(trigger, &AppInteraction::tapped, this, [this, &controller] {
                if (!_busy)
                    controller.toggle();
            });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            auto icons = std::make_shared<TaskIconPainter>();
            for (const TaskChildKind kind : std::as_const(_in.kinds)) {
                auto* row = new MenuRow(labelOf(kind));
                row->setObjectName(QStringLiteral("taskChildKind-") + labelOf(kind));
                switch (kind) {
                case TaskChildKind::subtask:
                    row->setLeading(MenuMark::ofPainter(12, [icons](QPainter& p, const QRectF& box, const QColor&) {
                        icons->paintStatus(p, box, TaskStatus::todo, currentTokens().brightness);
                    }));
                    break;
                case TaskChildKind::thread:
                    row->setLeading(MenuMark::ofGlyph(kChildThreadGlyph, 12));
                    break;
                case TaskChildKind::document:
                    row->setLeading(MenuMark::ofGlyph(kChildDocumentGlyph, 12));
                    break;
                case TaskChildKind::terminal:
                    row->setLeading(MenuMark::ofGlyph(kChildTerminalGlyph, 12));
                    break;
                }
                connect(row, &AppInteraction::tapped, this, [this, &controller, kind] {
                    if (kind == TaskChildKind::subtask)
                        holdTitleKeys();
                    // The menu closes first; the pick may replace the trigger.
                    controller.close();
                    QPointer<TaskChildComposer> self(this);
                    QMetaObject::invokeMethod(
                        this,
                        [self, kind] {
                            if (self)
                                self->pick(kind);
                        },
                        Qt::QueuedConnection);
                });
                rows << row;
            }
            return rows;
        },
        options, this);
    layout()->addWidget(_menu);
    connect(_menu, &AnchoredMenu::openChanged, this, [this](bool open) {
        if (open)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    });
}

void TaskChildComposer::holdTitleKeys()
{
    TypedAheadKeys::start(this);
}

bool TaskChildComposer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    QWidget* const widget = widgetOf(watched);
    if (!widget || !_menu || !_menu->isOpen() || _busy || !_in.kinds.contains(TaskChildKind::subtask)
        || widget->window() != window())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!childComposerStartsTitle(*key))
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Typing with the menu open names a new task: the first key is kept with those after it.
    if (TypedAheadKeys* keys = TypedAheadKeys::start(this))
        keys->hold(*key);
    _menu->close();
    pick(TaskChildKind::subtask);
    return true;
}

void TaskChildComposer::setInputs(TaskChildComposerInputs inputs)
{
    const bool formChanged = inputs.compact != _in.compact;
    _in = std::move(inputs);
    if (formChanged)
        buildMenu();
    apply();
}

QString TaskChildComposer::labelOf(TaskChildKind kind) const
{
    switch (kind) {
    case TaskChildKind::subtask:
        return _in.subtaskLabel.value_or(QStringLiteral("Subtask"));
    case TaskChildKind::thread:
        return QStringLiteral("Thread");
    case TaskChildKind::document:
        return QStringLiteral("Document");
    case TaskChildKind::terminal:
        return QStringLiteral("Terminal");
    }
    return {};
}

QWidget* TaskChildComposer::trigger() const
{
    if (_compact)
        return _compact;
    return _addRow;
}

void TaskChildComposer::openMenu()
{
    if (!_busy && !_picked)
        _menu->open();
}

void TaskChildComposer::apply()
{
    const QString label = _picked ? labelOf(*_picked) : QString();
    const bool titled = _picked && !_in.immediate;
    if (titled && !_composer) {
        const QString name = QStringLiteral("Add ") + lowered(label) + QStringLiteral(" under ") + _in.parentLabel;
        TaskComposerRowInputs row{.indent = _in.indent,
                                  .hint = label + QStringLiteral(" title…"),
                                  .label = QStringLiteral("Add ") + lowered(label),
                                  .name = name,
                                  .startOpen = true};
        const TaskChildKind kind = *_picked;
        _composer = new TaskComposerRow(
            row,
            [this, kind](QString title) -> QCoro::Task<void> {
                if (_onCreate)
                    co_await _onCreate(kind, std::move(title));
            },
            this);
        connect(_composer, &TaskComposerRow::closed, this, [this] {
            // Back to the menu once the row has finished closing.
            QPointer<TaskChildComposer> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (!self)
                        return;
                    self->_picked.reset();
                    self->apply();
                },
                Qt::QueuedConnection);
        });
        layout()->addWidget(_composer);
    } else if (!titled && _composer) {
        _composer->hide();
        _composer->deleteLater();
        _composer = nullptr;
    }
    _menu->setVisible(!titled);
    if (_compact) {
        _compact->setBusy(_busy);
        const QString tip = QStringLiteral("Add to ") + _in.parentLabel;
        _compact->setToolTip(tip);
        _compact->setAccessibleName(tip);
    }
    if (_addRow) {
        _addRow->setLabel(_in.addHint.value_or(QStringLiteral("Add another to ") + _in.parentLabel));
        _addRow->setAccessibleName(_in.addLabel);
        _addRow->setIndent(_in.indent);
        _addRow->setBusy(_busy);
        const int windowWidth = window() ? window()->width() : 1280;
        _addRow->setMinimumRowHeight(windowWidth < kDesktopLayoutMinWidth ? 44 : 36);
    }
    updateGeometry();
}

void TaskChildComposer::pick(TaskChildKind kind)
{
    if (_busy)
        return;
    if (kind == TaskChildKind::subtask)
        holdTitleKeys();
    if (_in.immediate || kind == TaskChildKind::terminal) {
        spawn(runImmediate(kind), "create a child at once");
        return;
    }
    _picked = kind;
    apply();
}

QCoro::Task<void> TaskChildComposer::runImmediate(TaskChildKind kind)
{
    QPointer<TaskChildComposer> self(this);
    _busy = true;
    apply();
    std::exception_ptr failure;
    try {
        if (_onCreate)
            co_await _onCreate(kind, QString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _busy = false;
    apply();
    if (failure)
        std::rethrow_exception(failure);
}

QSize TaskChildComposer::sizeHint() const
{
    if (_composer)
        return {0, _composer->sizeHint().height()};
    const QWidget* t = trigger();
    if (!t)
        return {0, 36};
    // The compact box keeps its own width: at none it took the focus unseen.
    return {_compact ? t->sizeHint().width() : 0, t->sizeHint().height()};
}

void TaskChildComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_addRow) {
        const int windowWidth = window() ? window()->width() : 1280;
        _addRow->setMinimumRowHeight(windowWidth < kDesktopLayoutMinWidth ? 44 : 36);
    }
}

} // namespace tolvik
