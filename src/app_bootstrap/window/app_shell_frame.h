#pragma once

#include "screens/meetings/instant_meeting_dialog.h"

#include <QString>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace tolvik {

class FourPanelLayout;
class RouterView;
class StateContainer;
class WorkspaceSwitcherSource;

// How an instant meeting's call opens: as a meeting link's does, over `context`.
InstantMeetingDialog::OpenCall instantMeetingCallOpener(StateContainer& state, QWidget* context);

// Where the routed pages live: inside the main window layout for the app's
// features (rail, feature sidebar and shared header from 768 points, the
// phone layout with its bottom bar below; the router moves between the two
// forms without being rebuilt), on their own for the sign-in pages and, while
// nobody is signed in, the open routes that anyone may follow.
class AppShellFrame : public QWidget
{
public:
    AppShellFrame(RouterView* router, StateContainer& state, QWidget* parent = nullptr);
    ~AppShellFrame() override;

    // Pages shown without the main window layout. Signed in, an open route (a meeting, call,
    // share or invite link) sits in the layout as every other page does, so its errors keep the
    // rail and a way to the rest of the app.
    static bool isBarePath(const QString& location, bool signedIn);

    bool showsLayout() const;
    FourPanelLayout* layout4() const { return _layout; }

private:
    void place(const QString& location);

    RouterView* _router;
    QStackedLayout* _stack;
    QWidget* _bare;
    QWidget* _slot;
    FourPanelLayout* _layout = nullptr;
    std::unique_ptr<WorkspaceSwitcherSource> _switcher;
    StateContainer& _state;
    // The layout's first showing for an account sweeps its finished media rows and drains its
    // uploads once: the account that did.
    QString _uploadsDrainedFor;
};

} // namespace tolvik
