#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "providers/search/people_search_controller.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class KeyedList;

using ParticipantSearchFunction = std::function<QCoro::Task<QList<ChatParticipant>>(QString)>;

struct PeopleSearchResultsConfig
{
    QString query;
    // None: the list stays empty. A new pointer is a new search function.
    std::shared_ptr<const ParticipantSearchFunction> searchFunction;
    QSet<QString> excludedIds;
    QString sectionLabel;
    std::function<QWidget*(const ChatParticipant&)> trailingBuilder;
    std::function<QCoro::Task<void>(QString)> inviteCallback;
    QPointer<QWidget> searchField; // the field's editor: its Enter key invites a typed address
};

// People found for the text of a search field (the call panel's "Not in
// call"): the section label, the search status, one row per person not
// excluded, and an invite row for a typed e-mail address nobody matches.
class PeopleSearchResults : public QWidget
{
public:
    explicit PeopleSearchResults(PeopleSearchResultsConfig config, QWidget* parent = nullptr);
    ~PeopleSearchResults() override;

    // A new configuration: moves the Enter handling to a new field and searches again.
    void setConfig(PeopleSearchResultsConfig config);

    PeopleSearchController<ChatParticipant>& controller()
    {
        return _controller;
    }
    // The trimmed query, when the search has settled with no result and it is a whole address.
    std::optional<QString> invitableAddress() const;
    bool isInviting() const { return _inviting; }
    // The people found: only the rows on screen are built.
    KeyedList* list() const { return _list; }
    // Rows built so far (tests: what a change rebuilds).
    int bindCount() const { return _binds; }
    // Invites the address once; nothing while an invitation runs. A failure is passed on.
    [[nodiscard]] QCoro::Task<void> invite(QString address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Rows;

    void bind(QWidget* field);
    void unbind(QWidget* field);
    void runSearch();
    void rebuild();

    PeopleSearchResultsConfig _config;
    PeopleSearchController<ChatParticipant> _controller;
    QString _scope;
    bool _inviting = false;
    QVBoxLayout* _layout;
    KeyedList* _list = nullptr;
    QList<ChatParticipant> _shown;
    QHash<QString, qsizetype> _shownAt;
    QString _lastKey;
    bool _configChanged = false;
    int _binds = 0;
};

} // namespace tolvik
