#pragma once

#include "models/connectors/github_installations.h"
#include "models/ways_in/event_source.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class StateContainer;
class WaysInRow;

// Where the workspace's GitHub events land: "Route here" sends them to this
// room, "Stop" turns the route off. Busy mark and error are the room's
// "github" item.
class GitHubRouteRow : public QWidget
{
public:
    GitHubRouteRow(StateContainer& state, QString roomId, QString teamId, std::optional<EventSource> source,
                   QWidget* parent = nullptr);

    void setSource(std::optional<EventSource> source);
    const std::optional<EventSource>& source() const { return _source; }
    WaysInRow* row() const { return _row; }
    [[nodiscard]] QCoro::Task<void> loadInstallations();

private:
    void render();

    QPointer<StateContainer> _state;
    QString _roomId;
    QString _teamId;
    std::optional<EventSource> _source;
    std::optional<GitHubInstallations> _installations;
    std::optional<QString> _loadError;
    WaysInRow* _row = nullptr;
};

} // namespace tolvik
