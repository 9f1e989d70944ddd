#pragma once

#include "core/tasks/task_graph.h"
#include "core/tasks/task_layout.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppSpinner;
class GraphCanvas;
class GraphControlButton;
class GraphMiniMap;
class RailSelect;
class StateContainer;

// A project of the graph with the number of entities under it.
struct GraphProjectHub
{
    GraphEntity project;
    int count = 0;
    bool operator==(const GraphProjectHub&) const = default;
};

// Every project with its entity count, largest first (stable on ties).
QList<GraphProjectHub> graphProjectHubs(const QList<GraphEntity>& entities);
// The layout with each node moved by its drag offset, flags and edges unchanged.
TaskLayout graphLayoutWithDragOffsets(const TaskLayout& layout, const QHash<QString, QPointF>& offsets);

// The graph view of the task workspace: the filtered tasks laid out around the focused project
// or feature on a canvas the user pans, zooms and rearranges. Zoom, pan, selection, hover and
// card drags live with the view; the focus is the window's (graphFocusEntityIdProvider).
class TasksGraphView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 2.0;
    static constexpr double kZoomStep = 1.2;

    // `openTask` opens a task's page (the surface's navigation).
    TasksGraphView(StateContainer& state, std::function<void(const QString& taskId)> openTask,
                   QWidget* parent = nullptr);
    ~TasksGraphView() override;

    double scale() const { return _scale; }
    QPointF offset() const { return _offset; }
    const std::optional<QString>& selectedId() const { return _selectedId; }
    const std::optional<QString>& hoveredId() const { return _hoveredId; }
    const QHash<QString, QPointF>& dragOffsets() const { return _dragOffsets; }
    bool fitted() const { return _fitted; }
    // The layout on show, drag offsets applied.
    const TaskLayout& shownLayout() const { return _shown; }
    // The focus the layout used: the window's focus when the graph holds it.
    const std::optional<QString>& effectiveFocus() const { return _focus; }
    const QList<GraphProjectHub>& hubs() const { return _hubs; }
    bool showsSpinner() const;

    GraphCanvas* canvas() const { return _canvas; }
    GraphMiniMap* miniMap() const { return _miniMap; }
    GraphControlButton* zoomInButton() const { return _zoomIn; }
    GraphControlButton* zoomOutButton() const { return _zoomOut; }
    GraphControlButton* fitButton() const { return _fit; }
    // Null while the graph holds fewer than two projects.
    RailSelect* projectPicker() const;

    // The zoom times `factor`, clamped to [0.1, 2]; the pan stays.
    void zoomBy(double factor);
    // Fits the graph into view at the next build.
    void requestFit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void applyViewport();
    void placeOverlays();
    void scheduleFit(const TaskLayout& layout, const QSize& size);
    void updatePicker();
    void onNodeTap(const QString& id);

    QPointer<StateContainer> _state;
    std::function<void(const QString&)> _openTask;

    std::optional<QString> _selectedId;
    std::optional<QString> _hoveredId;
    QPointF _offset;
    double _scale = 1;
    double _scaleAtStart = 1;
    bool _fitted = false;
    bool _fitRequested = false;
    QHash<QString, QPointF> _dragOffsets;

    // What the last layout was made from.
    TaskGraph _graph;
    std::optional<QString> _focus;
    std::optional<QString> _laidSelected;
    TaskLayout _layout;
    TaskLayout _shown;
    bool _offsetsChanged = true;
    bool _fitQueued = false;
    QList<GraphProjectHub> _hubs;

    QWidget* _content;
    AppSpinner* _spinner;
    GraphCanvas* _canvas;
    GraphMiniMap* _miniMap;
    QWidget* _controls;
    GraphControlButton* _zoomIn;
    GraphControlButton* _zoomOut;
    GraphControlButton* _fit;
    QWidget* _pickerBox;
    RailSelect* _picker;
};

} // namespace tolvik
