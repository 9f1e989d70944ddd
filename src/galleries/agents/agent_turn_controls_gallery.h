#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace tolvik {

class AgentService;
class Preferences;
class StateContainer;

// The controls of agent turns with fixture state: "mode_chip" (the AI mode
// chip at rest and while a choice is saved), "retry" (the retry key idle and
// busy), "activity" (activity lines of each phase, with and without glyph).
class AgentTurnControlsGallery : public QWidget
{
public:
    explicit AgentTurnControlsGallery(const QString& look, QWidget* parent = nullptr);
    ~AgentTurnControlsGallery() override;

private:
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<AgentService> _service;
    std::unique_ptr<AgentService> _savingService;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    std::unique_ptr<StateContainer> _savingScope;
};

} // namespace tolvik
