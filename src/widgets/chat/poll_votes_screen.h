#pragma once

#include "models/chat/poll.h"

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class PollService;

// Who voted for what in one poll: "3 of 7 members voted", then each option
// with its voters and how long ago they voted. Loaded once when it opens.
class PollVotesScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Load { loading, loaded, failed };

    explicit PollVotesScreen(QString pollId, PollService* service = nullptr, QWidget* parent = nullptr);
    // Screenshots: voters already known, nothing is loaded.
    explicit PollVotesScreen(PollVoters voters, QWidget* parent = nullptr);
    ~PollVotesScreen() override;

    Load loadState() const { return _load; }
    const std::optional<PollVoters>& voters() const { return _voters; }

Q_SIGNALS:
    void loadFinished();

private:
    friend struct PollVotesScreenOps;
    void buildFrame();
    void rebuild();

    QString _pollId;
    PollService* _service;
    Load _load = Load::loading;
    std::optional<PollVoters> _voters;
    QVBoxLayout* _body;
};

} // namespace tolvik
