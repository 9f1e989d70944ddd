#include "screens/tasks/views/tasks_graph_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_graph_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "widgets/menus/rail_select.h"
#include "widgets/tasks/graph/graph_canvas.h"
#include "widgets/tasks/graph/graph_control_button.h"
#include "widgets/tasks/graph/graph_fit.h"
#include "widgets/tasks/graph/graph_mini_map.h"
#include "widgets/tasks/graph/graph_palette.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kOverlayInset = 12;
constexpr char32_t kZoomInGlyph = 0xE1B6;  // zoom-in
constexpr char32_t kZoomOutGlyph = 0xE1B7; // zoom-out
constexpr char32_t kFitGlyph = 0xE113;     // maximize-2

} // namespace

QList<GraphProjectHub> graphProjectHubs(const QList<GraphEntity>& entities)
{
    QHash<QString, int> counts;
    for (const GraphEntity& e : entities)
        if (e.projectId)
            ++counts[*e.projectId];
    QList<GraphProjectHub> hubs;
    for (const GraphEntity& e : entities)
        if (e.isProject())
            hubs.append({e, counts.value(e.id)});
    std::stable_sort(hubs.begin(), hubs.end(),
                     [](const GraphProjectHub& a, const GraphProjectHub& b) { return a.count > b.count; });
    return hubs;
}

TaskLayout graphLayoutWithDragOffsets(const TaskLayout& layout, const QHash<QString, QPointF>& offsets)
{
    if (offsets.isEmpty())
        return layout;
    TaskLayout moved;
    moved.edges = layout.edges;
    moved.nodes.reserve(layout.nodes.size());
    for (const GraphNode& node : layout.nodes) {
        GraphNode next = node;
        const auto it = offsets.constFind(node.entity.id);
        if (it != offsets.cend()) {
            next.x += it->x();
            next.y += it->y();
        }
        moved.nodes.append(std::move(next));
    }
    return moved;
}

TasksGraphView::TasksGraphView(StateContainer& state, std::function<void(const QString&)> openTask, QWidget* parent)
    : QWidget(parent), _state(&state), _openTask(std::move(openTask)), _content(new QWidget),
      _spinner(new AppSpinner(AppSpinnerSize::lg)), _canvas(new GraphCanvas(_content)),
      _miniMap(new GraphMiniMap(_content)), _controls(new QWidget(_content)),
      _zoomIn(new GraphControlButton(kZoomInGlyph, QStringLiteral("Zoom in"), _controls)),
      _zoomOut(new GraphControlButton(kZoomOutGlyph, QStringLiteral("Zoom out"), _controls)),
      _fit(new GraphControlButton(kFitGlyph, QStringLiteral("Fit to view"), _controls)),
      _pickerBox(new QWidget(_content)), _picker(nullptr)
{
    setObjectName(QStringLiteral("tasks-graph-view"));
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* spinnerPage = new QWidget;
    auto* centred = new QVBoxLayout(spinnerPage);
    centred->addWidget(_spinner, 0, Qt::AlignCenter);
    _spinner->setObjectName(QStringLiteral("tasks-graph-loading"));
    stack->addWidget(spinnerPage);
    stack->addWidget(_content);

    auto* column = new QVBoxLayout(_controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (GraphControlButton* button : {_zoomIn, _zoomOut, _fit})
        column->addWidget(button);
    _zoomIn->setObjectName(QStringLiteral("graph-zoom-in"));
    _zoomOut->setObjectName(QStringLiteral("graph-zoom-out"));
    _fit->setObjectName(QStringLiteral("graph-fit"));
    connect(_zoomIn, &AppInteraction::tapped, this, [this] { zoomBy(kZoomStep); });
    connect(_zoomOut, &AppInteraction::tapped, this, [this] { zoomBy(1 / kZoomStep); });
    connect(_fit, &AppInteraction::tapped, this, &TasksGraphView::requestFit);

    auto* pickerLine = new QVBoxLayout(_pickerBox);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    _pickerBox->setMaximumWidth(224);
    _pickerBox->hide();

    connect(_canvas, &GraphCanvas::scaleStarted, this, [this] { _scaleAtStart = _scale; });
    connect(_canvas, &GraphCanvas::scaleUpdated, this, [this](double scale, const QPointF& focalDelta) {
        _scale = std::clamp(_scaleAtStart * scale, kMinScale, kMaxScale);
        _offset += focalDelta;
        applyViewport();
    });
    connect(_canvas, &GraphCanvas::hoverChanged, this, [this](const std::optional<QString>& id) {
        // A leave clears only the node it left (the canvas reports none then).
        _hoveredId = id;
        _canvas->setHoveredId(_hoveredId);
    });
    connect(_canvas, &GraphCanvas::nodeDragged, this, [this](const QString& id, const QPointF& delta) {
        _dragOffsets[id] += delta / _scale;
        _offsetsChanged = true;
        rebuild();
    });
    connect(_canvas, &GraphCanvas::nodeTapped, this, &TasksGraphView::onNodeTap);
    connect(_canvas, &GraphCanvas::emptyTapped, this, [this] {
        if (!_selectedId)
            return;
        _selectedId.reset();
        rebuild();
    });

    const auto again = [this](const auto&) { rebuild(); };
    listen(state.read(taskGraphProvider), this, again);
    listen(state.read(graphFocusEntityIdProvider), this, again);
    listen(select(state.read(taskProvider), [](const TaskState& s) { return s.isLoading; }), this, again);
    rebuild();
}

TasksGraphView::~TasksGraphView() = default;

bool TasksGraphView::showsSpinner() const
{
    return static_cast<QStackedLayout*>(layout())->currentWidget() != _content;
}

RailSelect* TasksGraphView::projectPicker() const
{
    return _pickerBox->isHidden() ? nullptr : _picker;
}

void TasksGraphView::zoomBy(double factor)
{
    _scale = std::clamp(_scale * factor, kMinScale, kMaxScale);
    applyViewport();
}

void TasksGraphView::requestFit()
{
    _fitRequested = true;
    rebuild();
}

void TasksGraphView::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const TaskGraph& graph = state.read(taskGraphProvider).state();
    auto* stack = static_cast<QStackedLayout*>(layout());
    if (state.read(taskProvider).state().isLoading && graph.entities.size() < 2) {
        stack->setCurrentWidget(_spinner->parentWidget());
        _spinner->setColor(GraphColors::inkFor(currentTokens().isDark(), 0.6));
        return;
    }
    stack->setCurrentWidget(_content);

    std::optional<QString> focus = state.read(graphFocusEntityIdProvider).state();
    if (focus && std::none_of(graph.entities.cbegin(), graph.entities.cend(),
                              [&](const GraphEntity& e) { return e.id == *focus; }))
        focus.reset();

    const bool relayout = !(graph == _graph) || focus != _focus || _selectedId != _laidSelected;
    if (relayout) {
        _graph = graph;
        _focus = focus;
        _laidSelected = _selectedId;
        _layout = buildTaskLayout(graph.entities, graph.edges, focus, _selectedId);
        _hubs = graphProjectHubs(graph.entities);
        updatePicker();
    }
    if (relayout || _offsetsChanged) {
        _shown = graphLayoutWithDragOffsets(_layout, _dragOffsets);
        _offsetsChanged = false;
        _canvas->setGraphLayout(_shown);
    }
    applyViewport();
    scheduleFit(_shown, _content->size());
}

void TasksGraphView::applyViewport()
{
    _canvas->setViewport(_offset, _scale);
    _canvas->setHoveredId(_hoveredId);
    _miniMap->setInputs(_shown, QSizeF(_canvas->size()), _offset, _scale);
}

void TasksGraphView::scheduleFit(const TaskLayout& layout, const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const bool multi = layout.nodes.size() > 1;
    if (!_fitRequested && (_fitted || !multi))
        return;
    _fitRequested = false;
    _fitted = multi;
    // After this frame, and only while the view is still shown; at the size the frame settled on.
    QMetaObject::invokeMethod(
        this,
        [this, multi] {
            if (!isVisible()) {
                // Not on show after all: fit when it is.
                if (multi)
                    _fitted = false;
                else
                    _fitRequested = true;
                return;
            }
            const GraphViewport fit = fitBounds(graphBounds(_shown.nodes), QSizeF(_content->size()), kMinScale);
            _scale = fit.scale;
            _offset = fit.offset;
            applyViewport();
        },
        Qt::QueuedConnection);
}

void TasksGraphView::updatePicker()
{
    if (_hubs.size() < 2) {
        _pickerBox->hide();
        return;
    }
    QList<RailSelectItem> items;
    for (const GraphProjectHub& hub : _hubs)
        items.append({hub.project.id, hub.project.title + QStringLiteral(" (") + QString::number(hub.count) +
                                          QStringLiteral(")")});
    QString current = _hubs.first().project.id;
    if (_focus && std::any_of(_hubs.cbegin(), _hubs.cend(),
                              [&](const GraphProjectHub& h) { return h.project.id == *_focus; }))
        current = *_focus;
    if (!_picker) {
        _picker = new RailSelect(
            QStringLiteral("Project"), items, current,
            [guard = QPointer<TasksGraphView>(this)](const QVariant& value) {
                if (guard && guard->_state)
                    guard->_state->read(graphFocusEntityIdProvider).setState(value.toString());
            },
            false, _pickerBox);
        _picker->setObjectName(QStringLiteral("graph-project-picker"));
        _pickerBox->layout()->addWidget(_picker);
    } else {
        _picker->setItems(items);
        _picker->setValue(current);
    }
    _pickerBox->show();
    placeOverlays();
}

void TasksGraphView::onNodeTap(const QString& id)
{
    if (!_state)
        return;
    const auto node = std::find_if(_shown.nodes.cbegin(), _shown.nodes.cend(),
                                   [&](const GraphNode& n) { return n.entity.id == id; });
    if (node == _shown.nodes.cend())
        return;
    if (node->entity.isProject() || node->entity.isFeature()) {
        _state->read(graphFocusEntityIdProvider).setState(id);
        return;
    }
    _selectedId = id;
    rebuild();
    if (_openTask)
        _openTask(id);
}

void TasksGraphView::placeOverlays()
{
    const QSize area = _content->size();
    _canvas->setGeometry(QRect(QPoint(0, 0), area));
    _pickerBox->adjustSize();
    _pickerBox->move(kOverlayInset, kOverlayInset);
    _controls->adjustSize();
    _controls->move(kOverlayInset, area.height() - kOverlayInset - _controls->height());
    _miniMap->move(area.width() - kOverlayInset - _miniMap->width(), area.height() - kOverlayInset - _miniMap->height());
    _pickerBox->raise();
    _controls->raise();
    _miniMap->raise();
}

void TasksGraphView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeOverlays();
    rebuild();
}

void TasksGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stack sizes the content page first.
    _content->resize(size());
    placeOverlays();
    rebuild();
}

} // namespace tolvik

#include "moc_tasks_graph_view.cpp"
