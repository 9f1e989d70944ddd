#pragma once

#include "models/chat/messages/poll.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class KeyedList;
class PollStore;
struct PollVotesItem;

// Who voted for what in one poll: "3 of 7 members voted", then each option
// with its voters and how long ago they voted. Loaded once when it opens.
class PollVotesScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Load { loading, loaded, failed };

    PollVotesScreen(QString pollId, std::shared_ptr<PollStore> polls, QWidget* parent = nullptr);
    // Screenshots: voters already known, nothing is loaded.
    explicit PollVotesScreen(PollVoters voters, QWidget* parent = nullptr);
    ~PollVotesScreen() override;

    Load loadState() const { return _load; }
    const std::optional<PollVoters>& voters() const { return _voters; }
    // The voters' list once loaded: only the rows on screen are built.
    KeyedList* list() const { return _list; }
    // Rows bound so far (tests: what a scroll binds).
    int bindCount() const { return _binds; }

Q_SIGNALS:
    void loadFinished();

private:
    friend struct PollVotesScreenOps;
    class Rows;
    void buildFrame();
    void rebuild();

    QString _pollId;
    std::shared_ptr<PollStore> _service;
    Load _load = Load::loading;
    std::optional<PollVoters> _voters;
    QVBoxLayout* _body;
    KeyedList* _list = nullptr;
    std::shared_ptr<QList<PollVotesItem>> _items; // the rows' items, in list order
    QHash<QString, qsizetype> _itemAt;
    int _binds = 0;
};

} // namespace tolvik
