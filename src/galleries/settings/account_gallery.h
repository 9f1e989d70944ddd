#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace tolvik {

class AgentService;
class ChatGateway;
class GatewayPresenceService;
class Preferences;
class StateContainer;
class UserService;

// The account pages on fixture data, for screenshots: "account" (the settings
// account section), "danger" (the danger zone), "profile" and "profile.narrow"
// (the profile page, the narrow one with the rail along its bottom).
class AccountGallery : public QWidget
{
public:
    explicit AccountGallery(const QString& shows, QWidget* parent = nullptr);
    ~AccountGallery() override;

private:
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<AgentService> _usage;
    // A gateway that never connects: the gallery shows presence as offline.
    std::unique_ptr<ChatGateway> _gateway;
    std::unique_ptr<GatewayPresenceService> _presence;
    // Nobody is signed in: the pages show the preview user and save nothing.
    std::unique_ptr<UserService> _users;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
