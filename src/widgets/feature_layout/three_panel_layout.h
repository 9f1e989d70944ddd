#pragma once

#include "widgets/panels/panel_route.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QStackedWidget;

namespace tolvik {

class AppIconButton;
class PanelFiltersToggle;
class PanelHeaderRow;
class WindowResizeFollower;

// What a three-panel screen shows; the caller builds a new one whenever a
// value changes and hands it to setConfig. Widgets are taken over by the
// layout and kept (with their scroll positions and edits) while they are
// named again; a widget no longer named is deleted.
struct ThreePanelConfig
{
    // Builds the filters panel each time the rail or the sheet opens.
    std::function<QWidget*()> filtersPanel;
    QWidget* navigator = nullptr;  // the compact list (navigator mode)
    QWidget* surface = nullptr;    // the full list, board or graph (surface mode)
    QWidget* detail = nullptr;     // the selected item; null when nothing is selected
    QWidget* emptyState = nullptr; // the detail column while nothing is selected
    bool showSurface = false;
    bool surfaceOwnsHeader = false; // surface mode only: no layout header
    bool filtersOpen = false;
    std::function<void(bool open)> onFiltersOpenChanged;
    QString title;
    QString filtersLabel = QStringLiteral("Filters");
    QString filtersSheetTitle = QStringLiteral("Filters");
    int activeFilterCount = 0;
    bool listCollapsed = false;
    std::function<void(bool collapsed)> onListCollapsedChanged;
    QWidget* viewSwitcher = nullptr;
    QList<QWidget*> actions;
    // The caller's own keys, asked first; true when handled.
    std::function<bool(QKeyEvent* event)> onKeyEvent;
    // The list column's width on desktop windows (the shared sidebar width).
    double listWidth = 280;
    // A drag on the list column's right edge asks for a new width (the
    // caller stores it in the shared sidebar width and rebuilds); none: fixed.
    std::function<void(double width)> onListWidthChanged;
};

// A list column, a detail column and a filters panel: on desktop windows
// the panel is a rail over the list column's right part, on narrow windows
// one bottom sheet. The layout never changes filtersOpen or listCollapsed
// itself; it asks through the two callbacks.
class ThreePanelLayout : public QWidget
{
public:
    static constexpr int kHeaderHeight = 48;

    explicit ThreePanelLayout(ThreePanelConfig config, QWidget* parent = nullptr);
    ~ThreePanelLayout() override;

    void setConfig(ThreePanelConfig config);
    const ThreePanelConfig& config() const { return _config; }

    bool desktop() const;
    bool collapsed() const;
    bool listVisible() const;
    bool detailVisible() const;
    bool headerShown() const;

    QWidget* listColumn() const { return _list; }
    QWidget* detailColumn() const { return _detail; }
    PanelHeaderRow* header() const { return _header; }
    // The rail while it is open on a desktop window, else null.
    QWidget* rail() const { return _rail; }
    PanelFiltersToggle* filtersToggle() const { return _toggle; }
    AppIconButton* hideListButton() const { return _hideList; }
    // The list column's drag handle; shown while the list has a fixed width.
    QWidget* resizeHandle() const { return _handle; }
    bool sheetOpen() const { return _sheetOpen; }
    PanelRoute* sheetRoute() const { return _sheetRoute; }

    // Runs the narrow-window sheet rules now (they also run after each change).
    void syncSheet();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const ThreePanelConfig* previous);
    void relayout();
    void updateHeader();
    void updateRail();
    void updateOutsideWatch();
    void scheduleSheetSync();
    bool pressDismissesRail(const QPoint& globalPos) const;
    void onSheetFinished();

    ThreePanelConfig _config;
    QWidget* _list = nullptr;
    QWidget* _listBody = nullptr;
    QStackedWidget* _listStack = nullptr;
    QWidget* _detail = nullptr;
    QStackedWidget* _detailStack = nullptr;
    PanelHeaderRow* _header = nullptr;
    QWidget* _rail = nullptr;
    PanelFiltersToggle* _toggle = nullptr;
    AppIconButton* _hideList = nullptr;
    QWidget* _handle = nullptr;
    WindowResizeFollower* _follower = nullptr;
    bool _sheetOpen = false;
    QPointer<PanelRoute> _sheetRoute;
    std::optional<int> _dismissPointer;
    bool _watchingOutside = false;
    bool _syncScheduled = false;
    bool _focusedOnce = false;
    bool _lastDesktop = true;
};

} // namespace tolvik
