#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
struct RoomSuggestedPeopleState;

// "Suggested" people of a room's calls with "Add" and "Not now"; with a call
// id only that call's people, and the speaker is renamed on that call. Shows
// nothing without meeting capture or while nobody is suggested.
class SuggestedPeopleSection : public QWidget
{
public:
    struct Config
    {
        QString roomId;
        std::optional<QString> callId;
        std::function<void()> onAdded; // after a successful add
        QMargins padding;
    };

    SuggestedPeopleSection(StateContainer& state, Config config, QWidget* parent = nullptr);

private:
    void render();
    QWidget* buildRow(const struct SuggestedPerson& person, bool adding, const std::optional<QString>& failure);

    StateContainer* _state;
    Config _config;
    QVBoxLayout* _outer = nullptr;
    QWidget* _body = nullptr;
};

} // namespace tolvik
