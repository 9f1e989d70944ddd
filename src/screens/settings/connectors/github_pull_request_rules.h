#pragma once

#include "core/theme/apple_typography.h"
#include "models/computers/cloud_computer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class ChatRoomPickerList;
class PanelRoute;
class SettingsSwitchRow;
class StateContainer;
class ThemedLabel;
struct ChatRoom;

// The rooms a repository's results may go to: the user's rooms of that
// workspace that are neither threads nor direct conversations, in list order.
QList<ChatRoom> resultsRoomChoices(const QList<ChatRoom>& rooms, const QString& teamId);

// One repository's rules: automatic review and the results room. Turning the
// review on without a results room asks for a room first.
class GitHubRepositoryRules : public QWidget
{
    Q_OBJECT

public:
    GitHubRepositoryRules(StateContainer& state, QString teamId, RepositoryPrSettings settings,
                          std::optional<QString> error, TextStyle hintStyle, QWidget* parent = nullptr);

    void setRule(RepositoryPrSettings settings, std::optional<QString> error);
    const RepositoryPrSettings& settings() const { return _settings; }
    // Opens the room panel; a chosen room is saved (with the review turned on
    // when `thenAutoStart`), a cancelled panel changes nothing.
    [[nodiscard]] QCoro::Task<void> pickRoom(bool thenAutoStart = false);

    SettingsSwitchRow* autoStartSwitch() const { return _autoStart; }
    AppButton* roomButton() const { return _roomButton; }
    ThemedLabel* errorLabel() const { return _error; }
    QString roomLabel() const;

private:
    void render();
    void switchChanged(bool on);

    QPointer<StateContainer> _state;
    QString _teamId;
    RepositoryPrSettings _settings;
    std::optional<QString> _errorText;
    ThemedLabel* _error = nullptr;
    SettingsSwitchRow* _autoStart = nullptr;
    AppButton* _roomButton = nullptr;
};

// The panel "Post results to": the line about the repository (or about
// choosing a room to switch reviews on), the searchable list of choices with
// the current room marked, and "Cancel". Closes its route with the ChatRoom
// tapped, or with nothing.
class ResultsRoomPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 360;
    static constexpr int kListHeight = 360;

    ResultsRoomPanel(StateContainer& state, QString teamId, QString repository,
                     std::optional<QString> currentRoomId, bool thenAutoStart, PanelRoute* route,
                     QWidget* parent = nullptr);

    static QString lineFor(const QString& repository, bool thenAutoStart);
    ChatRoomPickerList* picker() const { return _picker; }
    AppButton* cancelButton() const { return _cancel; }

private:
    ChatRoomPickerList* _picker = nullptr;
    AppButton* _cancel = nullptr;
};

// The pull-request rules of a workspace's repositories: "Pull requests", one
// block per repository and the note on computers; the failure line when
// nothing could be loaded; otherwise nothing.
class GitHubPullRequestRules : public QWidget
{
public:
    GitHubPullRequestRules(StateContainer& state, QString teamId, TextStyle hintStyle, QWidget* parent = nullptr);

    QList<GitHubRepositoryRules*> repositoryRows() const;
    ThemedLabel* failureLine() const { return _failure; }

private:
    void render();

    QPointer<StateContainer> _state;
    QString _teamId;
    TextStyle _hintStyle;
    QWidget* _rulesBlock = nullptr;
    QVBoxLayout* _rowsColumn = nullptr;
    ThemedLabel* _failure = nullptr;
    QList<GitHubRepositoryRules*> _rows;
};

} // namespace tolvik
