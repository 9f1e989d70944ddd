#pragma once

#include "models/processes/process_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class ProcessesForWorkNotifier;
class StateContainer;
class WrapRow;
struct ProcessesForWorkState;

// The chip text of a followed process: its title, with " · goal" when the
// link sits on a parent task, " · <via>" for another carrier, alone when the
// work follows it directly.
QString processFollowLabel(const ProcessWork& work, const ProcessDocument& process);

// "Follows": the processes a task or room follows, opened by their chips;
// an editor follows more through the picker and removes direct links.
// Shows nothing while the "processes" feature is off, or for a viewer who
// may not edit on work that follows nothing.
class ProcessFollowsStrip : public QWidget
{
    Q_OBJECT

public:
    ProcessFollowsStrip(StateContainer& state, ProcessWork work, std::optional<QString> teamId, bool canEdit,
                        bool showAlphaTag, QWidget* parent = nullptr);

    const ProcessWork& work() const { return _work; }
    // Whether anything is on show (false: the strip takes no room).
    bool showsContent() const { return _shows; }
    QWidget* row() const { return _row; }
    QStringList errorLines() const;
    // Opens the picker as the "Follow a process" button does.
    void openPicker();

Q_SIGNALS:
    void contentChanged();

private:
    void bind();
    void render();
    bool featureOn() const;

    QPointer<StateContainer> _state;
    ProcessWork _work;
    std::optional<QString> _teamId;
    bool _canEdit;
    bool _showAlphaTag;
    bool _shows = false;
    QPointer<ProcessesForWorkNotifier> _holder;
    QVBoxLayout* _column = nullptr;
    QWidget* _row = nullptr;
    QWidget* _followButton = nullptr;
};

// The strip for a host's section, or none while the "processes" feature is off.
QWidget* buildProcessFollowsStrip(StateContainer& state, const ProcessWork& work,
                                  const std::optional<QString>& teamId, bool mayEdit, QWidget* parent);

} // namespace tolvik
