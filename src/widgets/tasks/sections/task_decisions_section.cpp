#include "widgets/tasks/sections/task_decisions_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kDecisionGlyph = 0xE1C2;

QLabel* line(const QString& text, double size, int ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(AppleTypography::role(AppleTypography::regular(), size).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(ink));
    label->setPalette(palette);
    return label;
}

class DecisionGlyph : public QWidget
{
public:
    explicit DecisionGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(14, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(0, 1, 14, 14), kDecisionGlyph, 14, currentTokens().ink(InkStep::ink25));
    }
};

// One decision; the remove control shows while the pointer is over the row, or always on a
// narrow window.
class DecisionRow : public QWidget
{
public:
    DecisionRow(const TaskDecision& decision, bool canRemove, QWidget* parent)
        : QWidget(parent), _id(decision.id)
    {
        setObjectName(QStringLiteral("task-decision-") + decision.id);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        row->addWidget(new DecisionGlyph(this), 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        _texts.append(decision.summary);
        column->addWidget(line(decision.summary, 12, 70, this));
        if (decision.detail && !decision.detail->isEmpty()) {
            _texts.append(*decision.detail);
            column->addWidget(line(*decision.detail, AppFontSizes::caption(), 40, this));
        }
        if (decision.sourceExecutionId) {
            _texts.append(QStringLiteral("From a terminal session"));
            column->addWidget(line(_texts.last(), AppFontSizes::caption(), 30, this));
        }
        row->addLayout(column, 1);
        if (canRemove) {
            _remove = new AppIconButton(glyphs::kX, QStringLiteral("Remove this decision"), this);
            _remove->setIconSize(12);
            _remove->setIdleInk(25);
            _remove->setHoverInk(60);
            _remove->setShowTooltip(false);
            _remove->setAccessibleName(QStringLiteral("Remove this decision"));
            row->addWidget(_remove, 0, Qt::AlignTop);
        }
        refresh();
    }

    const QString& id() const { return _id; }
    QString text() const { return _texts.join(QLatin1Char('\n')); }
    AppIconButton* remove() const { return _remove; }
    bool removeShown() const { return _remove && _remove->isVisibleTo(this) && _shown; }
    void setNarrow(bool narrow)
    {
        _narrow = narrow;
        refresh();
    }

protected:
    void enterEvent(QEnterEvent*) override
    {
        _hovered = true;
        refresh();
    }
    void leaveEvent(QEvent*) override
    {
        _hovered = false;
        refresh();
    }

private:
    void refresh()
    {
        _shown = _hovered || _narrow;
        if (!_remove)
            return;
        // Kept in the layout while hidden, so the row does not reflow under the pointer.
        QSizePolicy policy = _remove->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        _remove->setSizePolicy(policy);
        _remove->setVisible(_shown);
    }

    QString _id;
    QStringList _texts;
    AppIconButton* _remove = nullptr;
    bool _hovered = false;
    bool _narrow = false;
    bool _shown = false;
};

} // namespace

TaskDecisionsSection::TaskDecisionsSection(QString taskId, bool canRemove, QWidget* parent)
    : QWidget(parent), _taskId(std::move(taskId)), _canRemove(canRemove)
{
    _home = new QVBoxLayout(this);
    _home->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

TaskDecisionsSection::~TaskDecisionsSection() = default;

void TaskDecisionsSection::setTaskId(const QString& taskId)
{
    if (taskId == _taskId)
        return;
    _taskId = taskId;
    _decisions.clear();
    _failed = false;
    rebuild();
    Q_EMIT taskChanged(_taskId);
}

void TaskDecisionsSection::setCanRemove(bool canRemove)
{
    if (canRemove == _canRemove)
        return;
    _canRemove = canRemove;
    rebuild();
}

void TaskDecisionsSection::setDecisions(QList<TaskDecision> decisions)
{
    _decisions = std::move(decisions);
    _failed = false;
    rebuild();
}

void TaskDecisionsSection::setLoadFailed(bool retrying)
{
    _failed = true;
    _retrying = retrying;
    rebuild();
}

void TaskDecisionsSection::rebuild()
{
    if (_section) {
        _section->hide();
        _section->deleteLater();
        _section = nullptr;
    }
    if (_decisions.isEmpty() && !_failed) {
        setVisible(false);
        return;
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (_decisions.isEmpty()) {
        auto* error = new TaskSectionError(QStringLiteral("Couldn't load the decisions"), _retrying, body);
        connect(error, &TaskSectionError::retryRequested, this, &TaskDecisionsSection::retryRequested);
        column->addWidget(error);
    } else {
        const bool narrow = window() && window()->width() < kDesktopWidth;
        for (const TaskDecision& decision : _decisions) {
            auto* row = new DecisionRow(decision, _canRemove, body);
            row->setNarrow(narrow);
            if (AppIconButton* remove = row->remove()) {
                const QString id = decision.id;
                connect(remove, &AppInteraction::tapped, this, [this, id] { Q_EMIT removeRequested(id); });
            }
            column->addWidget(row);
        }
        column->addSpacing(4);
        column->addWidget(line(QStringLiteral("Read from terminal sessions by Wendo. Check anything that matters."),
                               AppFontSizes::caption(), 30, body));
    }
    _section = new TaskSection(QStringLiteral("Decisions"), body,
                               _decisions.isEmpty() ? std::nullopt : std::optional<int>(int(_decisions.size())), this);
    _home->addWidget(_section);
    setVisible(true);
}

void TaskDecisionsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = window() && window()->width() < kDesktopWidth;
    if (_section)
        for (QObject* object : _section->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<DecisionRow*>(object))
                row->setNarrow(narrow);
}

QStringList TaskDecisionsSection::rowTexts() const
{
    QStringList texts;
    if (_section)
        for (QWidget* widget : _section->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<DecisionRow*>(widget))
                texts.append(row->text());
    return texts;
}

bool TaskDecisionsSection::removeShown(const QString& decisionId) const
{
    if (_section)
        for (QWidget* widget : _section->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<DecisionRow*>(widget); row && row->id() == decisionId)
                return row->removeShown();
    return false;
}

void TaskDecisionsSection::pressRemove(const QString& decisionId)
{
    if (_section)
        for (QWidget* widget : _section->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<DecisionRow*>(widget); row && row->id() == decisionId && row->remove())
                Q_EMIT row->remove()->tapped();
}

} // namespace tolvik
