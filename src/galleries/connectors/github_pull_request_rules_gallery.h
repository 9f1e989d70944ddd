#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;

// A workspace's repository pull-request rules over fixed state, for
// screenshots. Looks: "rules" (one repository reviewed into a results room,
// one without a room, one refused change) and "panel" (the results room
// panel open over them).
class GitHubPullRequestRulesGallery : public QWidget
{
public:
    explicit GitHubPullRequestRulesGallery(QString look, QWidget* parent = nullptr);
    ~GitHubPullRequestRulesGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    bool _started = false;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik
