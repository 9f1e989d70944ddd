#pragma once

#include "providers/calls/call_page/call_page_participants.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/calls/call_page/call_page_teardown.h"

#include <QList>
#include <QMetaObject>

#include <memory>

namespace tolvik {

class CallPageState;
class CallSignalListener;
class CallStateSyncService;

// What the page's end, ring and participants parts are given; their leave ports default to the
// page's one leave entry point.
struct CallPagePartsDeps
{
    CallPageTeardownDeps teardown;
    CallPageRingDeps ring;
    CallPageParticipantsDeps participants;
    // The account's call deltas (ringing, declined, hold) and busy signals; none: not followed.
    CallStateSyncService* callState = nullptr;
    CallSignalListener* callSignals = nullptr;
};

// The end, ring and participants parts of one call page, wired to each other and to the
// account's call signals of this call. Destroyed before the page it was made for.
class CallPageParts
{
public:
    CallPageParts(CallPageState& page, CallPagePartsDeps deps);
    ~CallPageParts();
    CallPageParts(const CallPageParts&) = delete;
    CallPageParts& operator=(const CallPageParts&) = delete;

    CallPageTeardown& teardown() { return *_teardown; }
    CallPageRing& ring() { return *_ring; }
    CallPageParticipants& participants() { return *_participants; }

    // The page's start: ownership of a call that already began, the create watchdog, this
    // user's profile and the call's signals.
    void start();
    // The page's end, before the page's own dispose (which lets its engine go): timers and
    // signals; unless minimised, what no teardown released.
    void dispose();

private:
    void disconnectSignals();

    CallPageState& _page;
    CallStateSyncService* _callState;
    CallSignalListener* _callSignals;
    std::unique_ptr<CallPageTeardown> _teardown;
    std::unique_ptr<CallPageRing> _ring;
    std::unique_ptr<CallPageParticipants> _participants;
    QList<QMetaObject::Connection> _connections;
    bool _started = false;
    bool _disposed = false;
};

} // namespace tolvik
