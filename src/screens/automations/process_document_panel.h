#pragma once

#include "models/documents/document.h"
#include "models/processes/process_records.h"
#include "models/tasks/records/task_link_option.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppInput;
class AppSpinner;
class ProcessDetailNotifier;
class StateContainer;
struct ProcessDetailState;

// A follower's chip text: "<title> (team)" or "Team", the room's title or
// "Room", the task's title or "Task".
QString processFollowerLabel(const ProcessFollower& follower);

// The band above a process document: its one-line description, what follows
// it directly and "Link work" (a task or goal, a room, the whole workspace).
class ProcessDocumentPanel : public QWidget
{
public:
    struct Actions
    {
        // Empty: the window's router goes to the task's route.
        std::function<void(const QString& taskId)> openTask;
        // The chat feature's way into a room (openChatRoom); empty: chats become
        // the active feature, the room is selected and the window goes to "/chats".
        std::function<void(const QString& roomId)> openRoom;
    };

    ProcessDocumentPanel(StateContainer& state, Document document, bool canEdit, Actions actions = {},
                         QWidget* parent = nullptr);

    AppInput* descriptionField() const { return _description; }
    QWidget* followersRow() const { return _followers; }
    QString errorText() const;
    bool showsContent() const { return _shows; }

    // The rows of "Link work", as the panel builds them (for its sheet and tests).
    struct LinkRow
    {
        QString title;
        QString subtitle;
        bool enabled = true;
    };
    QList<LinkRow> linkRows() const;
    void openLinkWork();
    void openTaskPicker();
    void openRoomPicker();
    void linkWorkspace();
    // The room search of the room picker.
    QList<TaskLinkOption> searchRooms(const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    void render(const ProcessDetailState& state);
    void renderFollowers(const ProcessDetailState& state);
    void saveDescription();
    QString currentDescription() const;
    bool featureOn() const;

    QPointer<StateContainer> _state;
    Document _document;
    bool _canEdit;
    Actions _actions;
    bool _shows = false;
    QPointer<ProcessDetailNotifier> _holder;
    QVBoxLayout* _column = nullptr;
    QWidget* _band = nullptr;
    AppInput* _description = nullptr;
    AppSpinner* _spinner = nullptr;
    QWidget* _error = nullptr;
    QWidget* _followers = nullptr;
    QWidget* _linkButton = nullptr;
    std::optional<QString> _lastDescription;
    QHash<QString, QString> _offeredRooms; // room names by id while the room picker is open
};

} // namespace tolvik
