#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
class TabbedSectionHeader;

enum class TeamTab { people, groups };
QString teamTabName(TeamTab tab);

// "People 4", "Groups": the word and, above 0, the number.
QString teamTabLabel(const QString& word, int count);

// The frame of the Team area: the section header with the "People" and "Groups" tabs and
// their counts, and, for admins, "Invite people", "New group" (narrow, Groups tab) and
// "Workspace settings" (wide, not in the personal space); the content below.
class TeamSection : public QWidget
{
    Q_OBJECT

public:
    TeamSection(StateContainer& state, TeamTab tab, QWidget* content, QWidget* parent = nullptr);
    ~TeamSection() override;

    TeamTab tab() const { return _tab; }
    QWidget* content() const { return _content; }
    TabbedSectionHeader* header() const { return _header; }
    // The tab labels shown, in order.
    QStringList tabLabels() const { return _labels; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule();
    void rebuild();

    QPointer<StateContainer> _state;
    TeamTab _tab;
    QWidget* _content;
    QVBoxLayout* _column = nullptr;
    TabbedSectionHeader* _header = nullptr;
    QStringList _labels;
    bool _narrow = false;
    bool _scheduled = false;
};

// "Invite people": the invitation dialog for the active workspace, for its admins; nothing
// for anyone else.
class InvitePeopleButton : public QWidget
{
public:
    InvitePeopleButton(StateContainer& state, bool compact, QWidget* parent = nullptr);

private:
    QPointer<StateContainer> _state;
};

// A link to a team: switches to it (the personal space to "personal") unless it is active,
// then opens "/team/people".
class TeamLinkRedirect : public QWidget
{
public:
    TeamLinkRedirect(StateContainer& state, QString teamId, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<StateContainer> _state;
    QString _teamId;
    bool _done = false;
};

} // namespace tolvik
