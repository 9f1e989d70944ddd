#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class StateContainer;
struct GitHubIdentityState;

// The field, "Save" and the connected-account suggestion of one user's GitHub
// username. Follows the saved identity until the user types.
class GitHubUsernameBody : public QWidget
{
public:
    GitHubUsernameBody(StateContainer& state, QString userId, const QString& heading, QWidget* parent = nullptr);

    AppInput* field() const { return _field; }
    AppButton* saveButton() const { return _save; }
    // Hidden when there is nothing to suggest.
    AppButton* suggestion() const { return _suggestion; }
    const QString& errorText() const { return _error; }
    [[nodiscard]] QCoro::Task<void> save(std::optional<QString> suggested = std::nullopt);

private:
    void follow(const GitHubIdentityState& next);
    void fill(const QString& text);
    void renderControls();

    QPointer<StateContainer> _state;
    QString _userId;
    AppInput* _field = nullptr;
    AppButton* _save = nullptr;
    AppButton* _suggestion = nullptr;
    std::optional<QString> _previousLogin;
    bool _edited = false;
    bool _filling = false;
    QString _error;
};

// The settings card of the user's GitHub username, under its heading; takes no
// room while GitHub workspace access is not available.
class GitHubUsernameCard : public QWidget
{
public:
    GitHubUsernameCard(StateContainer& state, const QString& userId, const QString& heading,
                       QWidget* parent = nullptr);

    GitHubUsernameBody* body() const { return _body; }

private:
    void rebuild(bool available);

    StateContainer& _state;
    QString _userId;
    QString _heading;
    QPointer<GitHubUsernameBody> _body;
};

} // namespace tolvik
