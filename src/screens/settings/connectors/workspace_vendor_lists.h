#pragma once

#include "models/connectors/connector_accounts.h"
#include "providers/state/computed.h"
#include "providers/teams/sub_teams_notifier.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppDropdownTrigger;
class AppSpinner;
class FailedReadRetry;
class OptionPicker;
class Scheduler;
class SettingsFailureNote;
class SettingsLoadFailure;
class StateContainer;
struct ConnectorsState;

// The lists a connected vendor workspace offers, top to bottom, for the
// connection's parts: the teams list with "teams", else the documents home
// with "home"; then the channels list with "channels". Only an owner or admin
// (`canChange`) may change anything. Null when the parts call for no list.
QWidget* makeWorkspaceVendorLists(StateContainer& state, const QString& vendor, const QStringList& parts,
                                  const QString& providerName, bool canChange, QWidget* parent = nullptr);

// The active workspace's groups as the teams list reads them.
extern const Computed<SubTeamsState> workspaceListGroupsProvider;

// Makes the room a channel is mirrored into and answers its id.
using MirrorRoomMaker = std::function<QCoro::Task<QString>(QString name)>;
// A group room of that name with no other members, through the chat state.
MirrorRoomMaker chatMirrorRoomMaker(StateContainer& state);

// The vendor's teams as the lists show them: only an entry read for the
// active workspace counts; none means not loaded.
std::optional<QList<WorkspaceVendorTeam>> workspaceVendorTeamsFor(const ConnectorsState& state, const QString& vendor,
                                                                  const std::optional<QString>& workspaceId);
std::optional<QList<WorkspaceVendorChannel>> workspaceVendorChannelsFor(const ConnectorsState& state,
                                                                        const QString& vendor,
                                                                        const std::optional<QString>& workspaceId);
// The same rule, read from the window's state.
std::optional<QList<WorkspaceVendorTeam>> watchWorkspaceTeams(StateContainer& state, const QString& vendor);

// A room a channel may be mirrored into, with the name it shows.
struct OfferedRoom
{
    QString id;
    QString name;
    std::optional<QString> mirrorReference; // the channel it already mirrors
    bool operator==(const OfferedRoom&) const = default;
};

// The plain rooms of the active workspace, by name without regard to case;
// none without an active workspace.
QList<OfferedRoom> workspaceRooms(StateContainer& state);

// The choices of a channel's room picker for a search text.
struct ChannelRoomChoices
{
    static constexpr const char* kNone = "none";
    static constexpr const char* kNew = "__new__";

    static QList<TaskLinkOption> forSearch(const WorkspaceVendorChannel& channel, const QList<OfferedRoom>& rooms,
                                           const QString& search);
    // "Not mirrored", the offered room's name, else "A room you are not in".
    static QString label(const WorkspaceVendorChannel& channel, const QList<OfferedRoom>& rooms);
};

// One list's reads and writes: its loading flag and load error, and per item
// the running write and the last refusal. Writes go through the connectors
// state holder, which shows them at once and rolls them back on a refusal.
class WorkspaceListState : public QObject
{
    Q_OBJECT

public:
    // `owner`: where snack bars are shown, and whose end stops the updates. With `retries`, a read
    // that failed in a way that may pass is made again by itself while the owner is shown.
    explicit WorkspaceListState(QWidget* owner, Scheduler* retries = nullptr);
    ~WorkspaceListState() override;

    bool loading() const { return _loading; }
    const std::optional<QString>& loadError() const { return _loadError; }
    bool busy(const QString& itemId) const { return _busy.contains(itemId); }
    std::optional<QString> refusal(const QString& itemId) const;

    [[nodiscard]] QCoro::Task<void> load(std::function<QCoro::Task<void>()> read);
    // The action answers the text a snack bar shows.
    [[nodiscard]] QCoro::Task<void> write(QString itemId, std::function<QCoro::Task<QString>()> action);
    void forget(const QString& itemId);

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> _owner;
    bool _loading = true;
    std::optional<QString> _loadError;
    QSet<QString> _busy;
    QMap<QString, QString> _refusals;
    std::function<QCoro::Task<void>()> _lastRead;
    std::unique_ptr<FailedReadRetry> _retry;
};

// The frame the lists share: a divider, the title and subtitle, the header
// row, the load failure with retry, the loading line, then the rows or the
// empty text.
class WorkspaceList : public QWidget
{
public:
    struct Options
    {
        QString title; // empty: no title and subtitle
        QString subtitle;
        QString noun; // "teams", "pages", "channels"
        QString providerName;
        QString emptyText;
    };

    WorkspaceList(Options options, QWidget* header = nullptr, QWidget* parent = nullptr);

    // `count`: none while nothing is loaded.
    void setStatus(std::optional<qsizetype> count, bool loading, const std::optional<QString>& loadError);
    void setOnRetry(std::function<void()> retry);
    QVBoxLayout* rowsColumn() const { return _rows; }

    static QString failureText(const QString& providerName, const QString& noun, const QString& error, bool loaded);

    SettingsLoadFailure* loadFailure() const { return _failure; }
    QWidget* loadingLine() const { return _loadingLine; }
    QLabel* emptyLabel() const { return _empty; }
    QWidget* rowsBlock() const { return _rowsBlock; }

private:
    Options _options;
    std::function<void()> _retry;
    QVBoxLayout* _failureSlot = nullptr;
    SettingsLoadFailure* _failure = nullptr;
    std::optional<QString> _failureText;
    bool _failureBusy = false;
    QWidget* _loadingLine = nullptr;
    QWidget* _rowsBlock = nullptr;
    QVBoxLayout* _rows = nullptr;
    QLabel* _empty = nullptr;
};

// A row of the lists: the title, an optional second line, a spinner while
// busy, the control at its end and, under it, the refusal until dismissed.
class PickerRow : public QWidget
{
public:
    PickerRow(const QString& key, QWidget* control, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    void setBusy(bool busy);
    void setRefusal(const std::optional<QString>& refusal, std::function<void()> onForget);

    QString title() const;
    QString subtitle() const;
    QWidget* control() const { return _control; }
    AppSpinner* spinner() const { return _spinner; }
    SettingsFailureNote* refusalNote() const { return _note; }

private:
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    AppSpinner* _spinner = nullptr;
    QWidget* _control = nullptr;
    QVBoxLayout* _noteSlot = nullptr;
    SettingsFailureNote* _note = nullptr;
    std::optional<QString> _refusal;
    std::function<void()> _onForget;
};

// The row choosing the vendor team where new workspace-wide work is also
// created; keyed "workspace-home", written under the empty item id.
class HomeRow : public QWidget
{
public:
    struct Options
    {
        QString vendor;
        bool canChange = false;
        QString title;
        QString subtitle;
        QString pickerLabel;
        QString noneLabel;
    };

    HomeRow(StateContainer& state, Options options, WorkspaceListState* listState, QWidget* parent = nullptr);

    // `teams`: none while not loaded.
    void render(const std::optional<QList<WorkspaceVendorTeam>>& teams, bool online);
    PickerRow* row() const { return _row; }
    OptionPicker* picker() const { return _picker; }

private:
    void choose(const QString& vendorTeamId);

    QPointer<StateContainer> _state;
    Options _options;
    QPointer<WorkspaceListState> _list;
    PickerRow* _row = nullptr;
    OptionPicker* _picker = nullptr;
};

// The control of a channel's row: the room it is mirrored into, opening the
// searchable room picker.
class ChannelRoomChoice : public QWidget
{
public:
    ChannelRoomChoice(std::function<void(QString choice)> onChoose, QWidget* parent = nullptr);

    void render(const WorkspaceVendorChannel& channel, const QList<OfferedRoom>& rooms, bool readOnly, bool disabled);
    // Opens the picker, as a tap does; nothing when read-only or disabled.
    [[nodiscard]] QCoro::Task<void> open();
    AppDropdownTrigger* trigger() const { return _trigger; }
    bool opens() const { return !_readOnly && !_disabled; }

private:
    std::function<void(QString)> _onChoose;
    WorkspaceVendorChannel _channel;
    QList<OfferedRoom> _rooms;
    bool _readOnly = false;
    bool _disabled = false;
    AppDropdownTrigger* _trigger = nullptr;
};

// What the lists share: the window's state, the vendor, one list state and the
// frame; each list renders itself on every change.
class WorkspaceVendorList : public QWidget
{
public:
    WorkspaceList* frame() const { return _frame; }
    WorkspaceListState* listState() const { return _listState; }

protected:
    WorkspaceVendorList(StateContainer& state, QString vendor, const QString& key, QWidget* parent);

    // Puts the frame in, reads the list now and on each retry, and renders
    // whenever the list state, the connectors, the active workspace or the
    // connection change. Called last by the list's constructor.
    using Read = std::function<QCoro::Task<void>(StateContainer& state, QString vendor)>;
    void start(WorkspaceList* frame, Read read, const char* what);
    virtual void render() = 0;

    // Rows keyed by item id in the frame, built again only when the ids change.
    void keepRows(const QStringList& ids, const std::function<PickerRow*(const QString& id)>& make);
    PickerRow* rowOf(const QString& id) const { return _rows.value(id); }
    // The item's running write and last refusal on its row; answers whether it is busy.
    bool showItemState(PickerRow* row, const QString& id);

    QPointer<StateContainer> _state;
    QString _vendor;
    WorkspaceListState* _listState = nullptr;
    WorkspaceList* _frame = nullptr;

private:
    QStringList _builtIds;
    QMap<QString, PickerRow*> _rows;
};

// Which group of the workspace each vendor team's issues are filed in, with
// the home row first.
class WorkspaceTeamsList : public WorkspaceVendorList
{
public:
    WorkspaceTeamsList(StateContainer& state, QString vendor, QString providerName, bool canChange,
                       QWidget* parent = nullptr);

    HomeRow* homeRow() const { return _home; }
    PickerRow* teamRow(const QString& vendorTeamId) const { return rowOf(vendorTeamId); }
    OptionPicker* teamPicker(const QString& vendorTeamId) const;

private:
    void render() override;
    void file(const QString& vendorTeamId, const QString& choice);

    QString _providerName;
    bool _canChange;
    HomeRow* _home = nullptr;
};

// The vendor page under which new documents everyone can read are created too.
class WorkspaceDocumentsHome : public WorkspaceVendorList
{
public:
    WorkspaceDocumentsHome(StateContainer& state, QString vendor, QString providerName, bool canChange,
                           QWidget* parent = nullptr);

    HomeRow* homeRow() const { return _home; }

private:
    void render() override;

    HomeRow* _home = nullptr;
};

// Each vendor channel and the room of the workspace it shares its messages with.
class WorkspaceChannelsList : public WorkspaceVendorList
{
public:
    // `makeRoom`: empty for chatMirrorRoomMaker.
    WorkspaceChannelsList(StateContainer& state, QString vendor, QString providerName, bool canChange,
                          QWidget* parent = nullptr, MirrorRoomMaker makeRoom = {});

    PickerRow* channelRow(const QString& channelId) const { return rowOf(channelId); }
    ChannelRoomChoice* roomChoice(const QString& channelId) const;
    // What choosing in the picker does: "none", "__new__" or a room id.
    [[nodiscard]] QCoro::Task<void> choose(QString channelId, QString choice);

private:
    void render() override;

    bool _canChange;
    MirrorRoomMaker _makeRoom;
};

} // namespace tolvik
