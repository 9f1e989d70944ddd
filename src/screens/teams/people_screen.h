#pragma once

#include "providers/people/people_directory.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppSearchField;
class FilterPillRow;
class StateContainer;
class WorkspaceAccessCard;

// The workspace's people: search, filter pills with counts, pending invitations for those who
// manage it, one's contact requests, and the roster with groups, joined times, a message
// button and a row menu.
class PeopleDirectory : public QWidget
{
    Q_OBJECT

public:
    // Whether the viewer has a direct room with a person; none: the window's chat list.
    using DirectRoomLookup = std::function<bool(const QString& userId)>;

    explicit PeopleDirectory(StateContainer& state, DirectRoomLookup directRoom = {}, QWidget* parent = nullptr);
    ~PeopleDirectory() override;

    PeopleFilter selectedFilter() const { return _filter; }
    // The filter in force: "invited" reads as everyone for a viewer who may not manage.
    PeopleFilter effectiveFilter() const;
    void setFilter(PeopleFilter filter);
    void setSearchText(const QString& text);
    QString searchText() const { return _search; }
    // The user ids shown, in order.
    QStringList shownIds() const { return _shownIds; }
    QString footerText() const { return _footer; }
    WorkspaceAccessCard* card() const { return _card; }
    FilterPillRow* filters() const { return _pills; }
    bool canManage() const { return _canManage; }
    // The filter pills' labels, in order.
    QStringList pillLabels() const { return _pillLabels; }

    // The row menu's entries for a person, in order.
    QStringList menuEntriesFor(const TeamMember& person) const;
    [[nodiscard]] QCoro::Task<void> leave();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule();
    void rebuild();
    std::optional<Team> workspaceTeam() const;
    bool viaAgent(const TeamMember& person) const;
    QWidget* trailingFor(const TeamMember& person);
    [[nodiscard]] QCoro::Task<void> message(TeamMember person);
    [[nodiscard]] QCoro::Task<void> call(TeamMember person);
    [[nodiscard]] QCoro::Task<void> reachViaAgent();
    void editSkills(const TeamMember& person);

    QPointer<StateContainer> _state;
    DirectRoomLookup _directRoom;
    QString _search;
    PeopleFilter _filter = PeopleFilter::everyone;
    std::optional<QString> _inProgress;
    std::optional<QString> _workspaceId;
    std::optional<QString> _viewerId;
    bool _canManage = false;
    bool _isOwner = false;
    QStringList _shownIds;
    QString _footer;
    QStringList _pillLabels;
    bool _scheduled = false;
    bool _wide = true;
    QVBoxLayout* _column = nullptr;
    QWidget* _controls = nullptr;
    AppSearchField* _field = nullptr;
    FilterPillRow* _pills = nullptr;
    QWidget* _content = nullptr;
    WorkspaceAccessCard* _card = nullptr;
    QObject* _watches = nullptr;
};

// The People tab: the Team frame around the directory.
class PeopleScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PeopleScreen(StateContainer& state, QWidget* parent = nullptr);

    PeopleDirectory* directory() const { return _directory; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<StateContainer> _state;
    PeopleDirectory* _directory = nullptr;
    bool _claimed = false;
};

} // namespace tolvik
