#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class SaveStatusIndicator;
class StateContainer;
struct KeptWritesWaitingState;

// A header's "Waiting to send" while a kept write of what it shows waits in the account's queue;
// hidden otherwise.
class KeptWaitingBadge : public QWidget
{
    Q_OBJECT

public:
    using Pick = std::function<bool(const KeptWritesWaitingState&)>;

    KeptWaitingBadge(StateContainer& state, Pick pick, QWidget* parent = nullptr);
    // For the one entity ("cycle:<id>"), or for any of a kind ("stage:").
    static KeptWaitingBadge* forEntity(StateContainer& state, const QString& entity, QWidget* parent = nullptr);
    static KeptWaitingBadge* forKind(StateContainer& state, const QString& prefix, QWidget* parent = nullptr);

    bool waiting() const { return _waiting; }
    SaveStatusIndicator* indicator() const { return _indicator; }

private:
    SaveStatusIndicator* _indicator = nullptr;
    bool _waiting = false;
};

} // namespace tolvik
