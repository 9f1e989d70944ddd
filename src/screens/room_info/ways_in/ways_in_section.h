#pragma once

#include "models/ways_in/event_source.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class CollapsibleSection;
class GitHubRouteRow;
class IntakeAddressRow;
class SlackChannelRow;
class StateContainer;
class ThemedLabel;
struct ChatRoom;

// "Form" when the trimmed room name is empty, else the name and " form".
QString waysInFormTitle(const QString& roomName);
// Among the "github" sources, the first, replaced by each later accepting one.
std::optional<EventSource> waysInGitHubSource(const QList<EventSource>& sources);

// The open section's content: the intake row, one row per webhook and form
// source, the GitHub route, the Slack channel, the updates default, and the
// creation buttons. It watches the room's ways-in state, which lives only as
// long as the body.
class WaysInBody : public QWidget
{
public:
    WaysInBody(StateContainer& state, QString roomId, QString roomName, std::optional<QString> teamId, bool isAdmin,
               QWidget* parent = nullptr);

    QString formTitle() const { return waysInFormTitle(_roomName); }
    // The rows of the sources, in the state's order.
    QList<QWidget*> sourceRows() const;
    GitHubRouteRow* gitHubRow() const { return _gitHub; }
    IntakeAddressRow* intakeRow() const { return _intake; }
    SlackChannelRow* slackRow() const { return _slack; }
    QWidget* updatesDefault() const { return _updatesDefault; }
    AppButton* newFormButton() const { return _newForm; }
    AppButton* newHookButton() const { return _newHook; }
    ThemedLabel* creationError() const { return _creationError; }
    AppButton* refreshButton() const { return _refresh; }

protected:
    bool event(QEvent* event) override;

private:
    void render();
    void rebuildRows();
    void updateDividers();
    bool showsUpdatesDefault() const;

    QPointer<StateContainer> _state;
    QString _roomId;
    QString _roomName;
    std::optional<QString> _teamId;
    bool _isAdmin;
    bool _showGitHub = false;
    QList<QPair<QString, int>> _builtKinds; // source id and kind of each built row
    bool _builtUpdatesDefault = false;

    QVBoxLayout* _rowsColumn = nullptr;
    QList<QPair<QWidget*, QWidget*>> _dividedRows; // divider (or null) and the row after it
    IntakeAddressRow* _intake = nullptr;
    QList<QPointer<QWidget>> _sourceRows;
    GitHubRouteRow* _gitHub = nullptr;
    SlackChannelRow* _slack = nullptr;
    QWidget* _updatesDefault = nullptr;
    AppButton* _newForm = nullptr;
    AppButton* _newHook = nullptr;
    ThemedLabel* _creationError = nullptr;
    AppButton* _refresh = nullptr;
};

// The "Ways in" section of the room info panel: closed at first; hidden
// unless the feature policy allows it. The body, and with it the room's
// ways-in state and any secret URL it revealed, exists only while open.
class WaysInSection : public QWidget
{
public:
    WaysInSection(StateContainer& state, QString roomId, QString roomName, std::optional<QString> teamId, bool isAdmin,
                  QWidget* parent = nullptr);
    // For a room of the list; the user administers it when listed among its admins.
    WaysInSection(StateContainer& state, const ChatRoom& room, QWidget* parent = nullptr);

    CollapsibleSection* section() const { return _section; }
    // None while closed.
    WaysInBody* body() const { return _body; }
    void setOpen(bool open);

private:
    void render();
    void openChanged(bool open);

    QPointer<StateContainer> _state;
    QString _roomId;
    QString _roomName;
    std::optional<QString> _teamId;
    bool _isAdmin;
    QWidget* _holder = nullptr;
    QVBoxLayout* _holderColumn = nullptr;
    CollapsibleSection* _section = nullptr;
    QPointer<WaysInBody> _body;
};

} // namespace tolvik
