#pragma once

#include "models/linked_work/linked_column_layout.h"
#include "models/sharing/access_level.h"
#include "screens/work/linked_column_item_view.h"
#include "screens/work/linked_column_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class LinkedColumnController;
class LinkedColumnStateScope;
class PanelRoute;
class ResizablePane;
class StateContainer;

// A view a page lays over its linked-work list inside the column, and what
// the column's back control does while it shows; a view with nothing to step
// back to gives `onClose` instead, and headers inside it show a close.
struct LinkedColumnOpened
{
    QWidget* view = nullptr;
    std::function<void()> onBack;
    std::function<void()> onClose;
};

struct LinkedColumnPageConfig
{
    LinkedColumnController* controller = nullptr; // the page state's; outlives the page
    QString subjectKey;                            // "task:" and the id, "goal:", "document:", "calendar"
    QString title;                                 // the column's accessible name and the sheet's title
    // The header (48 high) and the primary view for the column state; the header is built again
    // when `open` or `available` changes, the body once (it reads the state through its scope).
    std::function<QWidget*(const LinkedColumnState&)> header;
    std::function<QWidget*(const LinkedColumnState&)> body;
    std::function<QWidget*()> list; // the page's linked-work list
    bool enabled = true;
    bool offerWhenNarrow = false;
    std::optional<AccessTarget> accessTarget;
    // The embedded views of items; none: the standard ones.
    LinkedColumnItemView::Content itemContent;
};

// The frame a hosting page puts around its header and primary view: the
// linked column beside the primary view when the page is roomy, a bottom
// sheet on narrow windows when offered, the item, opened view or access view
// in the column, and the width of an inline column published for the main
// layout. Only the width changing re-lays the layers without building any.
class LinkedColumnPage : public QWidget
{
public:
    static constexpr int kHeaderHeight = 48;

    LinkedColumnPage(StateContainer& state, LinkedColumnPageConfig config, QWidget* parent = nullptr);
    ~LinkedColumnPage() override;

    // Lays a view over the list (none: the list again).
    void setOpened(std::optional<LinkedColumnOpened> opened);
    // Another controller or subject (the page state navigated): visits again.
    void setSubject(LinkedColumnController* controller, const QString& subjectKey);
    // What the access view is about, once the page knows it (a goal read after the page opened).
    void setAccessTarget(std::optional<AccessTarget> target);
    // Whether the page offers linked work at all now (not while it shows a saved version).
    void setColumnEnabled(bool enabled);
    // The least width the header works in; a covering column narrower than that leaves it the
    // page's width and starts under it.
    void setHeaderRoom(int width);

    const LinkedColumnLayout& columnLayout() const { return _layout; }
    LinkedColumnState columnState() const;
    LinkedColumnController* controller() const { return _config.controller; }

    QWidget* header() const { return _header; }
    QWidget* body() const { return _bodyScope; }
    // The inline column (keyed "linked-column"), null while not inline.
    QWidget* column() const;
    QWidget* listPane() const { return _listPane; }
    LinkedColumnItemView* itemView() const { return _itemView; }
    QWidget* accessView() const { return _accessView; }
    PanelRoute* sheet() const;
    // The sheet's item view, when it shows one.
    LinkedColumnItemView* sheetItemView() const { return _sheetItem; }

    void openSheet();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void visit();
    void onColumnChanged();
    void relayout();
    void placeLayers();
    void syncColumnBody();
    void syncSheetBody();
    void rebuildHeader();
    void setInset(double width);
    void hideAccess();
    void showAccess();
    void toggle();
    bool accessShared() const;
    QWidget* makeList(const QString& key);
    LinkedColumnItemView* makeItemView(const std::optional<QString>& subjectKey, std::function<void()> onLeave);

    StateContainer& _state;
    LinkedColumnPageConfig _config;
    std::optional<LinkedColumnOpened> _opened;
    LinkedColumnLayout _layout;
    bool _headerBuilt = false;
    int _headerRoom = 0;
    bool _headerAvailable = false;
    bool _headerOpen = false;
    QMetaObject::Connection _controllerConnection;

    QPointer<QWidget> _header;
    QPointer<QWidget> _bodyScope;
    LinkedColumnStateScope* _bodyState = nullptr;
    ResizablePane* _column = nullptr;
    QWidget* _columnBody = nullptr;
    QWidget* _listPane = nullptr;
    QPointer<QWidget> _openedWrap;
    QPointer<LinkedColumnItemView> _itemView;
    QPointer<QWidget> _accessView;

    QPointer<PanelRoute> _sheet;
    QPointer<QWidget> _sheetBody;
    QPointer<QWidget> _sheetList;
    QPointer<LinkedColumnItemView> _sheetItem;

    double _inset = 0;
};

} // namespace tolvik
