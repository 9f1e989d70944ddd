#pragma once

#include "models/teams/group_records.h"
#include "models/teams/team.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace tolvik {

class AppSearchField;
class KeyedList;

struct GroupTreeInputs
{
    std::optional<QList<Team>> groups; // none while they load
    QMap<QString, GroupSummary> summaries;
    bool admin = false; // of the active workspace
    std::optional<QString> selected;
    bool truncated = false; // the backend had more groups than were read
};

// The workspace's groups as a tree of kind sections, with a search over names and
// descriptions; its search text and collapsed sections and groups last as long as it does.
class GroupTreeList : public QWidget
{
    Q_OBJECT

public:
    explicit GroupTreeList(GroupTreeInputs inputs, QWidget* parent = nullptr);
    ~GroupTreeList() override;

    void setInputs(GroupTreeInputs inputs);
    const GroupTreeInputs& inputs() const { return _inputs; }

    // The groups a search keeps: name or description containing it, case ignored; blanks keep all.
    static QList<Team> matching(const QList<Team>& groups, const QString& query);
    // A row's trailing text: the member count, after the first lead on narrow windows at the top.
    static QString trailingText(const std::optional<GroupSummary>& summary, int depth, bool narrow);

    QString searchText() const { return _search; }
    void setSearchText(const QString& text);
    const QSet<QString>& collapsedGroups() const { return _collapsedGroups; }
    const QSet<QString>& collapsedSections() const { return _collapsedSections; }
    void toggleGroup(const QString& groupId);
    void toggleSection(const QString& kind);
    // The rows shown, by group id, in order.
    QStringList shownIds() const { return _shown; }
    AppSearchField* searchField() const { return _field; }

Q_SIGNALS:
    void openGroup(const QString& groupId);

protected:
    void resizeEvent(QResizeEvent* event) override;

    KeyedList* list() const { return _list; }

private:
    class Delegate;
    friend class Delegate;

    // One line of the tree: a section header, a group, or one of the notes and controls.
    struct Line
    {
        QString key;
        QString kind; // "section", "group", "note", "new", "end"
        Team group;
        int depth = 0;
        bool hasChildren = false;
        QString sectionKind;
        QString label;
        int count = 0;
    };

    void rebuild();
    void toggleLater(const QString& key);

    GroupTreeInputs _inputs;
    QString _search;
    QSet<QString> _collapsedGroups;
    QSet<QString> _collapsedSections;
    QStringList _shown;
    bool _narrow = false;
    AppSearchField* _field = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _state = nullptr; // loading or no groups
    KeyedList* _list = nullptr;
    QHash<QString, Line> _lines;
};

} // namespace tolvik
