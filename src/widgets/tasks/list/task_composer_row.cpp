#include "widgets/tasks/list/task_composer_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tolvik {

namespace {
constexpr char32_t kComposerPlusGlyph = 0xE13D;  // plus
constexpr char32_t kComposerCrossGlyph = 0xE1B2; // x
constexpr int kComposerRowHeight = 36;

QFont taskComposerFont()
{
    return AppleTypography::role(AppleTypography::regular(), 14).toFont();
}
} // namespace

// ---- TaskAddRow ----

TaskAddRow::TaskAddRow(const QString& label, int indent, const QString& semanticLabel, QWidget* parent)
    : AppInteraction(parent), _label(label), _indent(indent)
{
    setObjectName(QStringLiteral("taskAddRow"));
    setAccessibleName(semanticLabel);
    setFillWidth(true);
    setTouchTarget(false);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    _spinner->hide();
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TaskAddRow::setLabel(const QString& label)
{
    if (_label == label)
        return;
    _label = label;
    updateGeometry();
    update();
}

void TaskAddRow::setIndent(int indent)
{
    if (_indent == indent)
        return;
    _indent = indent;
    _spinner->move(_indent + 16 + 8 - 6, (height() - 12) / 2);
    update();
}

void TaskAddRow::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    // Taps do nothing while busy.
    setInteractionEnabled(!busy);
    _spinner->setVisible(busy);
    _spinner->move(_indent + 16 + 8 - 6, (height() - 12) / 2);
    update();
}

void TaskAddRow::setMinimumRowHeight(int height)
{
    _minimumHeight = std::max(kComposerRowHeight, height);
    updateGeometry();
}

QSize TaskAddRow::contentSize() const
{
    const QFontMetricsF metrics(taskComposerFont());
    return {int(_indent + 16 + 28 + metrics.horizontalAdvance(_label) + 16), _minimumHeight};
}

double TaskAddRow::paintOpacity() const
{
    return _busy ? 0.6 : 1.0;
}

void TaskAddRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const QColor ink = tokens.ink(state.hot() ? InkStep::ink60 : InkStep::ink30);
    const QRectF icon(box.left() + _indent + 16, box.center().y() - 14, 28, 28);
    if (_busy)
        _spinner->move(int(icon.center().x()) - 6, int(icon.center().y()) - 6);
    else
        paintAppGlyph(painter, icon, kComposerPlusGlyph, 14, ink);
    painter.setFont(taskComposerFont());
    painter.setPen(ink);
    const QRectF text(icon.right(), box.top(), std::max(0.0, box.right() - icon.right() - 16), box.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(_label, Qt::ElideRight, text.width()));
    paintFocusRing(painter, box, tokens.radii.medium, tokens, focusProgress());
}

// ---- the small buttons of the open composer ----

class TaskComposerRow::ActionButton final : public AppInteraction
{
public:
    ActionButton(const QString& label, char32_t glyph, QWidget* parent) : AppInteraction(parent), _glyph(glyph)
    {
        setToolTip(label);
        setAccessibleName(label);
        setTouchTarget(false);
        _spinner = new AppSpinner(AppSpinnerSize::xs, this);
        _spinner->move(8, 8);
        _spinner->hide();
    }

    void setLabel(const QString& label)
    {
        setToolTip(label);
        setAccessibleName(label);
    }
    void setSpinning(bool spinning) { _spinner->setVisible(spinning); }

protected:
    QSize contentSize() const override { return {28, 28}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        if (_spinner->isVisible())
            return;
        const AppTokens& tokens = currentTokens();
        paintAppGlyph(painter, box, _glyph, 14, tokens.ink(state.hot() ? InkStep::ink70 : InkStep::ink40));
    }

private:
    char32_t _glyph;
    AppSpinner* _spinner = nullptr;
};

// ---- TaskComposerRow ----

TaskComposerRow::TaskComposerRow(TaskComposerRowInputs inputs, Submit onSubmit, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _onSubmit(std::move(onSubmit))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _addRow = new TaskAddRow(_in.label, _in.indent, _in.name, this);
    column->addWidget(_addRow);
    connect(_addRow, &AppInteraction::tapped, this, [this] { open(); });

    _openRow = new QWidget(this);
    auto* line = new QHBoxLayout(_openRow);
    line->setContentsMargins(_in.indent + 16, 4, 16, 4);
    line->setSpacing(4);
    _field = new QLineEdit(_openRow);
    _field->setObjectName(QStringLiteral("taskComposerField"));
    _field->setFrame(false);
    _field->setFont(taskComposerFont());
    _field->installEventFilter(this);
    line->addWidget(_field, 1);
    _create = new ActionButton(QString(), kComposerPlusGlyph, _openRow);
    _cancel = new ActionButton(QStringLiteral("Cancel"), kComposerCrossGlyph, _openRow);
    line->addWidget(_create);
    line->addWidget(_cancel);
    column->addWidget(_openRow);
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(_field, &QLineEdit::textChanged, this, [this] { apply(); });
    connect(_create, &AppInteraction::tapped, this, [this] { submit(); });
    connect(_cancel, &AppInteraction::tapped, this, [this] { close(); });

    _open = _in.startOpen;
    apply();
    if (_open)
        _field->setFocus(Qt::OtherFocusReason);
}

TaskComposerRow::~TaskComposerRow()
{
    // The focus listener goes first: the field's focus-out while it dies is no close.
    _field->removeEventFilter(this);
}

void TaskComposerRow::setInputs(TaskComposerRowInputs inputs)
{
    _in = std::move(inputs);
    _addRow->setLabel(_in.label);
    _addRow->setIndent(_in.indent);
    _addRow->setAccessibleName(_in.name);
    _openRow->layout()->setContentsMargins(_in.indent + 16, 4, 16, 4);
    apply();
}

AppInteraction* TaskComposerRow::createButton() const
{
    return _create;
}

AppInteraction* TaskComposerRow::cancelButton() const
{
    return _cancel;
}

void TaskComposerRow::apply()
{
    _addRow->setVisible(!_open);
    _openRow->setVisible(_open);
    _field->setPlaceholderText(_in.hint);
    _field->setEnabled(!_busy);
    const QString createLabel = QStringLiteral("Create — ") + _in.name;
    _create->setLabel(createLabel);
    _create->setInteractionEnabled(!_busy && !_field->text().trimmed().isEmpty());
    _create->setSpinning(_busy);
    _cancel->setInteractionEnabled(!_busy);
    // The field is lightly filled, stronger while focused.
    QPalette pal = _field->palette();
    const AppTokens& tokens = currentTokens();
    pal.setColor(QPalette::Base, tokens.ink(_field->hasFocus() ? InkStep::ink05 : InkStep::ink03));
    _field->setPalette(pal);
    updateGeometry();
}

QSize TaskComposerRow::sizeHint() const
{
    return {0, _open ? kComposerRowHeight : std::max(kComposerRowHeight, _addRow->sizeHint().height())};
}

void TaskComposerRow::open()
{
    if (_open)
        return;
    _open = true;
    apply();
    // Focused once the row shows.
    QPointer<QLineEdit> field(_field);
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
    _field->setFocus(Qt::OtherFocusReason);
}

void TaskComposerRow::close()
{
    _field->clear();
    const bool was = std::exchange(_open, false);
    apply();
    if (was)
        Q_EMIT closed();
}

void TaskComposerRow::submit()
{
    const QString title = _field->text().trimmed();
    if (title.isEmpty() || _busy || !_onSubmit)
        return;
    spawn(runSubmit(title), "create a task from the composer");
}

QCoro::Task<void> TaskComposerRow::runSubmit(QString title)
{
    QPointer<TaskComposerRow> self(this);
    _busy = true;
    apply();
    std::exception_ptr failure;
    try {
        co_await _onSubmit(title);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _busy = false;
    if (!failure) {
        // Open for the next title.
        _field->clear();
    }
    apply();
    _field->setFocus(Qt::OtherFocusReason);
    if (failure)
        std::rethrow_exception(failure);
}

bool TaskComposerRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            apply();
            if (event->type() == QEvent::FocusOut && _open && !_busy && _field->text().trimmed().isEmpty())
                close();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
