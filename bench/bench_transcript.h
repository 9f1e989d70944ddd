#pragma once

#include "providers/state/state_container.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/common/keyed_list.h"

#include <memory>

namespace tolvik::bench {

// A room's transcript shown offscreen at a size, on a state of its own. Nothing
// leaves the process: receipts, delivery states and media are not fetched.
struct BenchTranscript
{
    tolvik::StateContainer state;
    std::unique_ptr<tolvik::MessageListView> view;

    // `shared`: the view is made on that state instead of this one's own.
    BenchTranscript(int width, int height, tolvik::StateContainer* shared = nullptr)
    {
        view = std::make_unique<tolvik::MessageListView>(shared ? *shared : state);
        tolvik::TranscriptFetches::Targets quiet;
        quiet.receipts = [](const QString&, const QStringList&, bool) {};
        quiet.deliveryStates = [](const QString&) {};
        quiet.cacheMedia = [](const tolvik::ChatMessage&) {};
        quiet.reconcile = [](const QString&) {};
        view->fetches().setTargets(std::move(quiet));
        view->resize(width, height);
        view->show();
    }
    tolvik::KeyedList* list() const { return view->list(); }
};

} // namespace tolvik::bench
