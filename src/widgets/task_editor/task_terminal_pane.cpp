#include "widgets/task_editor/task_terminal_pane.h"

#include "core/computers/terminal_routes.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// One point of faint ink between the two viewers.
class ThemedDivider final : public QWidget
{
public:
    ThemedDivider(Qt::Orientation, QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().ink(12));
    }
};

} // namespace

TaskTerminalPane::TaskTerminalPane(QString taskId, QWidget* page, QWidget* parent)
    : QWidget(parent), _taskId(std::move(taskId)), _stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("taskTerminalPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_stack);

    _panel = new QWidget();
    _panel->setObjectName(QStringLiteral("taskTerminalPane.terminal"));
    auto* panelColumn = new QVBoxLayout(_panel);
    panelColumn->setContentsMargins(24, 16, 24, 16);
    panelColumn->setSpacing(4);
    _title = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::semibold(), 14).toFont(); },
        [] { return currentTokens().ink(90); }, _panel);
    _title->setObjectName(QStringLiteral("taskTerminalPane.title"));
    _status = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().ink(50); }, _panel);
    _status->setObjectName(QStringLiteral("taskTerminalPane.status"));
    // Without a viewer factory (a gallery, a test) the pane says which execution it stands for.
    _note = new ThemedLabel(
        QStringLiteral("The terminal view is not available in this build."),
        [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().ink(40); }, _panel);
    for (QLabel* label : {_title, _status, _note})
        label->setTextFormat(Qt::PlainText);
    panelColumn->addWidget(_title);
    panelColumn->addWidget(_status);
    panelColumn->addWidget(_note);
    panelColumn->addStretch(1);
    _stack->addWidget(_panel);

    _viewers = new QWidget();
    _viewers->setObjectName(QStringLiteral("task-terminal-panes"));
    auto* row = new QHBoxLayout(_viewers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _divider = new ThemedDivider(Qt::Vertical, _viewers);
    _divider->hide();
    row->addWidget(_divider);
    _stack->addWidget(_viewers);
    setPage(page);
}

void TaskTerminalPane::setPage(QWidget* page)
{
    if (_page == page)
        return;
    if (_page && _stack->indexOf(_page) >= 0)
        _stack->removeWidget(_page);
    _page = page;
    if (_page)
        _stack->insertWidget(0, _page);
    setTerminal(_terminal);
}

QWidget* TaskTerminalPane::takePage()
{
    QWidget* page = _page;
    if (page) {
        _stack->removeWidget(page);
        page->setParent(nullptr);
    }
    _page = nullptr;
    return page;
}

bool TaskTerminalPane::showsPage() const
{
    return _page && _stack->currentWidget() == _page;
}

void TaskTerminalPane::setTerminal(std::optional<TaskTerminalShown> terminal)
{
    _terminal = std::move(terminal);
    if (!_terminal) {
        if (_page)
            _stack->setCurrentWidget(_page);
        return;
    }
    if (_makeViewer) {
        showViewers();
        if (_viewer) {
            _stack->setCurrentWidget(_viewers);
            return;
        }
    }
    _title->setText(_terminal->label.isEmpty() ? QStringLiteral("Terminal") : _terminal->label);
    _status->setText(_terminal->status.isEmpty() ? _terminal->executionId
                                                 : _terminal->status + QStringLiteral(" · ") + _terminal->executionId);
    _stack->setCurrentWidget(_panel);
}

void TaskTerminalPane::showViewers()
{
    auto* row = static_cast<QHBoxLayout*>(_viewers->layout());
    // A viewer is kept while it shows the same execution in the same place; a split closing
    // leaves the main viewer (and its session) untouched.
    if (!_viewer || _viewerExecution != _terminal->executionId) {
        delete _viewer;
        _viewer = _makeViewer(_terminal->executionId, false);
        _viewerExecution = _terminal->executionId;
        if (_viewer) {
            _viewer->setObjectName(QStringLiteral("terminal-") + _viewerExecution);
            row->insertWidget(0, _viewer, 1);
            _viewer->setVisible(true);
        }
    }
    const std::optional<QString> split = taskTerminalSplit(_terminal->executionId, _terminal->split);
    if (!split || _splitExecution != *split) {
        delete _splitViewer;
        _splitExecution.clear();
        if (split) {
            _splitViewer = _makeViewer(*split, true);
            _splitExecution = *split;
            if (_splitViewer) {
                _splitViewer->setObjectName(QStringLiteral("split-") + _splitExecution);
                row->addWidget(_splitViewer, 1);
                // The layout would show it only a turn later.
                _splitViewer->setVisible(true);
            }
        }
    }
    _divider->setVisible(_viewer && _splitViewer);
}

} // namespace tolvik
