#pragma once

#include "models/connectors/store_tool.h"
#include "widgets/ui/focus_carry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class ToolConnectionsSection;

class StateContainer;
class ToolDetailNotifier;
struct ToolDetailState;

// Where a tool link leads: the last path segment and the "return_room" query.
struct ToolRouteTarget
{
    QString slug;
    std::optional<QString> returnRoom;
    bool operator==(const ToolRouteTarget&) const = default;
};

// The page of one marketplace tool: what it is, its prices, adding it to the
// user's or the workspace's stack, its connections, links and related tools.
class ToolDetailScreen : public QWidget
{
public:
    ToolDetailScreen(StateContainer& state, QString slug, QString name, std::optional<QString> returnRoom,
                     QWidget* parent = nullptr);

    // Pushes the page onto the navigator around `context`; false without one.
    static bool open(QWidget* context, StateContainer& state, const QString& name, const QString& slug,
                     std::optional<QString> returnRoom = std::nullopt);
    // None for a link that cannot be read or has an empty path.
    static std::optional<ToolRouteTarget> routeTarget(const QString& link);
    static bool openRoute(QWidget* context, StateContainer& state, const QString& link);

    const QString& slug() const { return _slug; }
    const std::optional<QString>& returnRoom() const { return _returnRoom; }
    // The scope the install controls act on.
    ToolScope selectedScope() const;

private:
    void bind();
    void render();
    QWidget* buildBody(const ToolDetailState& state);
    QWidget* buildInstallActions(const StoreTool& tool, const ToolDetailState& state);
    QWidget* buildFacts(const StoreTool& tool, const ToolDetailState& state);
    QWidget* buildLinks(const StoreTool& tool);
    QWidget* buildRelated(const ToolDetailState& state);
    void pickScope(ToolScope scope);
    void act(bool install);
    void openRelated(const StoreTool& tool);
    QString target(ToolScope scope) const;
    std::optional<QString> workspaceName() const;

    QPointer<StateContainer> _state;
    QPointer<ToolDetailNotifier> _holder;
    QString _slug;
    QString _name;
    std::optional<QString> _returnRoom;
    std::optional<ToolScope> _picked;
    QLabel* _title = nullptr;
    QVBoxLayout* _content = nullptr;
    QWidget* _shown = nullptr;
    // A focus the last build could not give back yet (its control was busy).
    FocusSpot _focusToRestore;
    QPointer<ToolConnectionsSection> _connections;
};

} // namespace tolvik
