#pragma once

#include "models/user/user.h"
#include "providers/teams/workspace_people_search.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class KeyedList;
class StateContainer;
class TextController;

struct WorkspacePeoplePickerConfig
{
    std::optional<QList<User>> roster; // given: filtered locally, no search
    std::optional<QString> teamId;
    std::function<void(const User&)> onPick;
    QString hint;
    QSet<QString> excludeIds;
    bool showAgents = false;
    bool showExternal = true;
    // The controls at the end of a person's row (taken over); none: nothing.
    std::function<std::optional<QList<QWidget*>>(const User&)> trailingFor;
    std::function<void(const QString&)> onUseName; // given: the typed text may be used as a name
    std::optional<QString> useNameLabel;
    // Enter in the field takes the first person listed, else the typed name when it may be used.
    bool enterPicks = false;
    std::function<void(const QList<User>&)> onResults;
    bool autofocus = false;
    bool enabled = true;
    std::optional<QString> emptyText;
    // The rows' most height, past which they scroll within; none: a screenful of rows.
    std::optional<int> maxHeight;
};

// The users of a given roster, in order, that are not excluded and whose
// display name holds the trimmed query (both lower-cased); all of them that are
// not excluded for a blank query.
QList<User> rosterMatches(const QList<User>& users, const QString& query, const QSet<QString>& excludeIds);
// The query with white space runs made one space and trimmed, unless empty or
// equal (trimmed, any case) to one of the names.
std::optional<QString> typedName(const QString& query, const QStringList& names);

// The compact person picker of panels: a search field over a workspace's
// people (or over a roster its owner gives), rows to tap, optionally a row
// that uses the typed text as a name, and a note when nothing matches. Only
// the rows on screen exist.
class WorkspacePeoplePicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr qsizetype kRosterLimit = 50;
    static constexpr int kDefaultListMaxHeight = 480;

    WorkspacePeoplePicker(StateContainer& container, WorkspacePeoplePickerConfig config, QWidget* parent = nullptr);
    ~WorkspacePeoplePicker() override;

    // A new configuration: redraws and searches again.
    void setConfig(WorkspacePeoplePickerConfig config);

    QString query() const;
    // As typing does.
    void setQuery(const QString& query);
    QWidget* searchField() const { return _field; }
    WorkspacePeopleSearch& search() { return _search; }
    // The users listed now.
    QList<User> listedUsers() const;
    // The typed-name row's name, when that row is shown.
    std::optional<QString> offeredName() const;
    bool showsEmptyText() const { return _emptyShown; }
    bool showsRetryLine() const { return _retry != nullptr; }
    KeyedList* list() const { return _list; }

private:
    class Rows;
    void buildField();
    void runSearch();
    void rebuildRows();
    void watchScope();
    void onResults();
    int listMaxHeight() const { return _config.maxHeight.value_or(kDefaultListMaxHeight); }

    StateContainer* _container;
    WorkspacePeoplePickerConfig _config;
    WorkspacePeopleSearch _search;
    TextController* _query = nullptr; // the query's text, apart from the field
    QWidget* _field = nullptr;
    QWidget* _fieldSpinner = nullptr;
    QWidget* _retry = nullptr;
    QVBoxLayout* _statusLayout = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _empty = nullptr;
    // What the rows show: the listed users by key, the typed name, and what every row reads.
    QList<User> _shown;
    QHash<QString, qsizetype> _shownAt;
    std::optional<QString> _shownName;
    std::optional<QString> _shownWorkspace;
    bool _configChanged = false;
    QMetaObject::Connection _scopeWatch;
    bool _emptyShown = false;
};

} // namespace tolvik
