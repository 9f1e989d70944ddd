#include "screens/document_viewers/document_history_frame.h"

#include "models/documents/document_page_text.h"
#include "core/layout/pane_width.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/history/task_history_panel.h"
#include "widgets/layout/resizable_pane.h"

#include <QHBoxLayout>

namespace tolvik {

DocumentHistoryFrame::DocumentHistoryFrame(StateContainer& state, QString documentId, QWidget* content,
                                           std::function<void()> onClose, std::function<void()> onRestored,
                                           QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _documentId(std::move(documentId))
    , _content(content)
    , _onClose(std::move(onClose))
    , _onRestored(std::move(onRestored))
{
    setObjectName(QStringLiteral("documentHistoryFrame"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    content->setParent(this);
    _row->addWidget(content, 1);
    // A drag of any side pane's edge (this one's too) moves the panel's width and where it docks.
    listen(_state.read(paneWidthProvider), this, [this](const PaneWidthState&) { arrange(); });
}

TaskHistoryPanel* DocumentHistoryFrame::panel() const
{
    return _panel.data();
}

ResizablePane* DocumentHistoryFrame::pane() const
{
    return _pane.data();
}

void DocumentHistoryFrame::setOpen(bool open)
{
    if (_open == open)
        return;
    _open = open;
    if (open && !_panel) {
        TaskHistoryPanelConfig config;
        config.entityKey = documentEntityKey(_documentId);
        config.onClose = [this] {
            if (_onClose)
                _onClose();
        };
        config.onRestored = [this] {
            if (_onRestored)
                _onRestored();
        };
        _panel = new TaskHistoryPanel(_state, std::move(config));
        _pane = new ResizablePane(_panel, PaneWidth::sidePanel(), &_state.read(paneWidthProvider), true, this);
        _pane->setObjectName(QStringLiteral("documentHistoryPane"));
        _row->addWidget(_pane);
    }
    if (!open && _pane) {
        _pane->hide();
        _pane->deleteLater();
        _pane = nullptr;
        _panel = nullptr;
    }
    arrange();
}

int DocumentHistoryFrame::dockFrom() const
{
    // The side pane as wide as the user left it, however wide the window: the file keeps 520.
    const double windowWidth = window() ? window()->width() : width();
    const double side = _state.read(paneWidthProvider).widthFor(PaneWidth::sidePanel(), windowWidth, false);
    return int(side) + kFileKeeps;
}

int DocumentHistoryFrame::panelWidth() const
{
    const double windowWidth = window() ? window()->width() : width();
    return int(_state.read(paneWidthProvider).widthFor(PaneWidth::sidePanel(), windowWidth, true));
}

void DocumentHistoryFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void DocumentHistoryFrame::arrange()
{
    if (!_panel || !_pane) {
        _content->show();
        return;
    }
    const bool docked = width() >= dockFrom();
    _panel->setDocked(docked);
    if (docked) {
        _pane->setFixedWidth(panelWidth());
    } else {
        _pane->setMinimumWidth(0);
        _pane->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // In the file's place the panel fills the frame: there is no edge to drag.
    _pane->setHandleActive(docked);
    _content->setVisible(docked);
}

} // namespace tolvik
