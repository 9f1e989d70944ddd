#pragma once

#include "models/user/user.h"
#include "providers/people/workspace_people_search.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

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
    std::function<void(const QList<User>&)> onResults;
    bool autofocus = false;
    bool enabled = true;
    std::optional<QString> emptyText;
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
// that uses the typed text as a name, and a note when nothing matches.
class WorkspacePeoplePicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr qsizetype kRosterLimit = 50;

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

private:
    void buildField();
    void runSearch();
    void rebuildRows();
    void watchScope();
    void onResults();

    StateContainer* _container;
    WorkspacePeoplePickerConfig _config;
    WorkspacePeopleSearch _search;
    TextController* _query = nullptr; // the query's text, apart from the field
    QWidget* _field = nullptr;
    QWidget* _fieldSpinner = nullptr;
    QWidget* _retry = nullptr;
    QVBoxLayout* _statusLayout = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QMetaObject::Connection _scopeWatch;
    bool _emptyShown = false;
};

} // namespace tolvik
