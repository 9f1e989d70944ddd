#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class ConfiguredAgentsService;
class ConnectedAgentsService;
class OverlayHost;
class SnackBarHost;
class StateContainer;

// The agents settings page on fixture data, for screenshots: "page" (an open
// configured agent and outside agents with keys), "key_form" (the new agent
// form), "one_time_key" (the key shown once) and "skills" (the skills panel
// with a preview).
class AgentsSettingsGallery : public QWidget
{
public:
    explicit AgentsSettingsGallery(const QString& shows, QWidget* parent = nullptr);
    ~AgentsSettingsGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _shows;
    bool _opened = false;
    std::unique_ptr<ConfiguredAgentsService> _configured;
    std::unique_ptr<ConnectedAgentsService> _connected;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
};

} // namespace tolvik
