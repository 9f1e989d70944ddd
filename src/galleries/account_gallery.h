#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace tolvik {

class AgentService;
class Preferences;
class StateContainer;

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
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
