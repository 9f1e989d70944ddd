#pragma once

#include "models/connectors/github_installations.h"
#include "models/ways_in/event_source.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class StateContainer;
class WaysInRow;

// Whether the workspace's GitHub events post into this room, from which
// linked accounts, with "Stop", "Post GitHub events here" and "GitHub
// settings". Busy mark and error are the room's "github" ways-in item. Asks
// for the workspace's installations once; hides itself when the backend has
// no GitHub App set up.
class GitHubRouteRow : public QWidget
{
    Q_OBJECT

public:
    GitHubRouteRow(StateContainer& state, QString roomId, QString teamId, std::optional<EventSource> source,
                   QWidget* parent = nullptr);

    void setSource(std::optional<EventSource> source);
    const std::optional<EventSource>& source() const { return _source; }
    WaysInRow* row() const { return _row; }
    // The installations fetched, none until answered.
    const std::optional<GitHubInstallations>& installations() const { return _installations; }
    bool checkFailed() const { return _checkFailed; }

    // The subtitle for the values the row derives.
    static QString subtitleFor(bool accepting, const std::optional<GitHubInstallations>& installations,
                               bool checkFailed);

private:
    [[nodiscard]] QCoro::Task<void> loadInstallations();
    void render();
    void openGitHubSettings();

    QPointer<StateContainer> _state;
    QString _roomId;
    QString _teamId;
    std::optional<EventSource> _source;
    std::optional<GitHubInstallations> _installations;
    bool _checkFailed = false;
    WaysInRow* _row = nullptr;
};

} // namespace tolvik
