#pragma once

#include "widgets/rail/collapsed_primary_sidebar.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AiCapNotifier;
class LayoutUpkeep;
class PhoneLayout;
struct PhoneLayoutConfig;
class PaneWidthNotifier;
class ResizablePane;
class ShellIconButton;
class StateContainer;
class WindowButtons;
class WindowColumn;
class WindowCornerClearance;

class FourPanelLayout;
class StateContainer;

// The floating assistant bar bound to a layout's window; the layout tells it when its placement or
// what decides it may have changed.
class FourPanelAssistantBar : public QObject
{
public:
    using QObject::QObject;
    virtual void refresh() = 0;
    // The assistant's room is open in the chat rail.
    virtual bool assistantOnScreen() const = 0;
    // The header's assistant button was pressed: opens the assistant, or takes it out of the rail.
    virtual void assistantButtonTapped() = 0;
};

// The header's assistant button: "Close Copilot" while the assistant is in the rail beside wide
// content (`closes`), else "Open Copilot".
void labelAssistantButton(ShellIconButton& button, bool closes);

struct FourPanelLayoutConfig
{
    QWidget* content = nullptr;
    QString title;
    QString caption;
    QList<QWidget*> actions;
    bool hasActions = false; // an empty actions list still asks for the header
    QWidget* header = nullptr;  // replaces the title row
    QWidget* leading = nullptr;
    QString alphaFeature;
    bool showAssistantBar = false;
    // Binds the assistant bar over the layout and its window (the layout owns it); none: no bar.
    std::function<FourPanelAssistantBar*(FourPanelLayout& layout, StateContainer& state)> bindAssistantBar;
    bool ownsHeader = false;
    // In "chats" the header shows only while no room is selected.
    bool roomSelected = false;
    // A page is pushed over the location's own page (a profile, a tool page).
    bool pagePushed = false;
    // In "documents" a document (or a library view) is open in the content.
    bool documentPaneOpen = false;
    // The phone form's way back from an open document to the library.
    std::function<void()> closeDocumentPane;
};

// The frame of the main window around every feature screen. From 768 points:
// the rail strip (the rail itself floats over the columns), the feature
// sidebar in a resizable pane, the content column under the shared header,
// and the chat rail when it is summoned and the content keeps 360 points.
// Below 768 it is the phone layout: the content under a compact header with
// the glass bottom bar. Crossing 768 moves the content widget between the two
// forms; it is never rebuilt, so the page keeps its state.
//
// The root view mounts one per main window: `new FourPanelLayout(config, env)`
// as the window's central widget, with `env.state` the window's container.
class FourPanelLayout : public QWidget
{
public:
    static constexpr int kSidebarAnimationMs = 250;
    static constexpr int kHeaderHeight = 48;

    FourPanelLayout(FourPanelLayoutConfig config, PrimaryRailEnv env, QWidget* parent = nullptr);
    ~FourPanelLayout() override;

    // The chat rail column's view (the chat feature installs it) and whether it is summoned.
    void setChatRail(QWidget* chatRail);
    void setChatRailSummoned(bool summoned);
    void setTheaterMode(bool theater);
    // A room is open: in the phone form the content (its page) takes the place of the conversation list.
    void setRoomSelected(bool selected);
    // Another page is pushed over the location's page: the phone form shows it, not a section's list.
    void setPagePushed(bool pushed);
    // A document is open: in the phone form the content (its page) takes the place of the library.
    void setDocumentPaneOpen(bool open);

    bool isPhoneLayout() const;
    // Whether the active feature gets a sidebar column: it has one by the
    // layout rules and installed it (`SecondarySidebar::install`).
    bool hasSidebarColumn() const;
    // The phone form while the window is below 768 points; none before the first.
    PhoneLayout* phoneLayout() const { return _phone; }
    bool contentNarrow() const;
    bool chatRailShown() const;
    // The assistant button shows below 1024 points or while the content is narrow.
    bool assistantButtonShown() const;

    CollapsedPrimarySidebar* rail() const { return _rail; }
    // A strip above the sidebar and content columns (not the rail strip, not
    // the chat rail) that takes room only while shown; owned by the layout.
    void setStatusBanner(QWidget* banner);
    int statusBannerHeight() const;
    WindowButtons* windowButtons() const { return _windowButtons; }
    QWidget* sharedHeader() const { return _header; }
    WindowColumn* sidebarColumn() const { return _sidebarColumn; }
    WindowColumn* contentColumn() const { return _contentColumn; }
    WindowColumn* chatRailColumn() const { return _chatColumn; }
    ShellIconButton* sidebarToggle() const { return _sidebarToggle; }
    ShellIconButton* assistantButton() const { return _assistantButton; }
    LayoutUpkeep* upkeep() const { return _upkeep; }
    // The floating assistant bar's placement; none without a state container or a binding.
    FourPanelAssistantBar* assistantBar() const { return _barHost; }
    bool offersAssistantBar() const { return _config.showAssistantBar; }
    // Where the collapsed assistant bar rests (the layout's coordinates); none while it is not
    // shown. The sidebar and content columns it lies over end that far above it, so nothing
    // readable or focusable is left under the bar, however a page scrolls.
    void setAssistantBarRest(const std::optional<QRect>& rest);
    // The band at the bottom of `column` kept free for the bar: 0 when the bar is not over it.
    int assistantBarBand(const QWidget* column) const;
    static constexpr int kAssistantBarBandGap = 8;
    // The router's location (with its query), for the bar's task-terminal rule.
    void setLocation(const QString& location);
    const QString& location() const { return _location; }
    // Whether the location belongs to the active section and nothing is pushed
    // over it: only then may the phone form show the section's list.
    bool phoneShowsSectionPage() const;
    // Ends running slides at their end state (screenshots).
    void settleAnimations();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void rebuildDesktopHeader();
    void rebuildSidebar();
    void relayout();
    void onNavigation();
    void applyForm();
    void enterPhoneForm();
    void enterDesktopForm();
    PhoneLayoutConfig phoneConfig() const;
    void refreshPhone();
    void applyAssistantBarBand();

    FourPanelLayoutConfig _config;
    PrimaryRailEnv _env;
    StateContainer* _state = nullptr;
    PaneWidthNotifier* _widths = nullptr;
    CollapsedPrimarySidebar* _rail = nullptr;
    WindowButtons* _windowButtons = nullptr;
    WindowColumn* _sidebarColumn = nullptr;
    ResizablePane* _sidebarPane = nullptr;
    WindowColumn* _contentColumn = nullptr;
    QWidget* _header = nullptr;
    WindowCornerClearance* _headerClearance = nullptr;
    ShellIconButton* _sidebarToggle = nullptr;
    ShellIconButton* _assistantButton = nullptr;
    WindowColumn* _chatColumn = nullptr;
    QPointer<QWidget> _chatRail;
    QPointer<QWidget> _statusBanner;
    bool _summoned = false;
    bool _theater = false;
    QString _sidebarFeature;
    std::optional<QString> _sidebarSub;
    struct Animation;
    std::unique_ptr<Animation> _animation;
    LayoutUpkeep* _upkeep = nullptr;
    FourPanelAssistantBar* _barHost = nullptr;
    std::optional<QRect> _barRest;
    QString _location;
    PhoneLayout* _phone = nullptr;
    QWidget* _phoneSlot = nullptr; // the content's place in the phone form
    QPointer<QWidget> _phoneList;  // the chats or library sidebar as the phone page
    QString _phoneListKey;
    bool _phoneForm = false;
};

} // namespace tolvik
