#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// The workspace settings pages and roster card with fixture data: the server
// page without a server ("server.provision") and with one ("server.card"),
// the modules page ("modules") and the access card ("access").
class WorkspaceSettingsGallery : public QWidget
{
public:
    explicit WorkspaceSettingsGallery(QString shows, QWidget* parent = nullptr);
    ~WorkspaceSettingsGallery() override;

private:
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
