#pragma once

#include <QKeySequence>
#include <QObject>

namespace tolvik {

// A process-wide yes/no flipped by the global hot key (Super+Ctrl+C) and the
// tray; the main window layout toggles the assistant bar on every flip.
class CopilotActivation : public QObject
{
    Q_OBJECT

public:
    static CopilotActivation& instance();
    static void resetForTesting();
    // The global hot key that flips it: Command+Control+C, where Command is Ctrl and Control
    // is Super (Meta).
    static QKeySequence hotKey();

    bool value() const { return _value; }
    void flip();

Q_SIGNALS:
    void changed(bool value);

private:
    CopilotActivation() = default;
    bool _value = false;
};

} // namespace tolvik
