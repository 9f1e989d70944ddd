#pragma once

#include "providers/assistant/wendo_bar_draft.h"
#include "widgets/shell/four_panel_layout.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AssistantBarActions;
class FourPanelLayout;
class StateContainer;
class WendoControlPanel;
struct WendoControlPanelDeps;

// What decides whether the main window shows the assistant bar.
struct WendoBarFacts
{
    QString activeFeature;
    QString location; // the router's location, with its query
    bool offered = false; // the screen asks for the bar
    bool phoneForm = false;
    bool contentNarrow = false;
    // The assistant's room is open in the chat rail.
    bool assistantOnScreen = false;
};

// A task's terminal pane: a route under "/tasks/" with a non-empty "terminal" parameter.
bool taskTerminalOnScreen(const QString& location);
// Not in "chats", not over a task's terminal, only where offered, and not
// beside the assistant's own room unless the content is narrow. The phone
// form has its own assistant controls in its bottom bar.
bool wendoBarShown(const WendoBarFacts& facts);

// What the header's assistant button does: while the assistant is in the rail beside wide
// content it takes it out (the room is unselected); otherwise it opens it, as a page when the
// content is narrow, else in the rail.
enum class AssistantButtonAction { openAsPage, openInRail, close };
AssistantButtonAction assistantButtonAction(const WendoBarFacts& facts);

// Places the floating assistant bar over a main window layout: one bar per
// draft key (a new workspace or user gives a fresh bar), fed the layout's
// send and recording actions, hidden but kept while a nested popup is open.
class WendoBarHost final : public FourPanelAssistantBar
{
public:
    WendoBarHost(FourPanelLayout& layout, StateContainer& state, AssistantBarActions* actions);
    // The bar of a window's layout, with the layout's send and recording actions over its state:
    // what FourPanelLayoutConfig::bindAssistantBar takes.
    static FourPanelAssistantBar* bind(FourPanelLayout& layout, StateContainer& state);
    // The layout's bar when it is one of these.
    static WendoBarHost* of(const FourPanelLayout& layout);
    ~WendoBarHost() override;

    WendoControlPanel* bar() const;
    // The active workspace's team and the signed-in user, when both are known.
    std::optional<WendoBarDraftKey> draftKey() const;
    // Replaces where the key comes from (tests); unset: the window's state.
    void setKeySource(std::function<std::optional<WendoBarDraftKey>()> source);
    // Reads the window's state again: which bar, its inputs, shown or not, where.
    void refresh() override;
    bool assistantOnScreen() const override;
    void assistantButtonTapped() override;

private:
    WendoBarFacts facts() const;
    void makeBar(const std::optional<WendoBarDraftKey>& key);
    std::optional<QString> pageMention(bool smart) const;

    FourPanelLayout& _layout;
    StateContainer& _state;
    QPointer<AssistantBarActions> _actions;
    QPointer<WendoControlPanel> _bar;
    std::optional<WendoBarDraftKey> _barKey;
    std::optional<QRect> _rest; // where the collapsed bar rests, while it is shown
    bool _refreshing = false;
    std::function<std::optional<WendoBarDraftKey>()> _keySource;
};

} // namespace tolvik
