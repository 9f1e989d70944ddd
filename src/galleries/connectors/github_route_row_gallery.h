#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QTemporaryDir;

namespace tolvik {

class Preferences;
class StateContainer;
class WaysInService;

// A room's GitHub route row over an in-memory service, for screenshots.
// Looks: "accepting" (events from two accounts post here), "unrouted" (the
// viewer may route them here) and "checking" (the installations not answered).
class GitHubRouteRowGallery : public QWidget
{
public:
    explicit GitHubRouteRowGallery(QString look, QWidget* parent = nullptr);
    ~GitHubRouteRowGallery() override;

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<WaysInService> _service;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
