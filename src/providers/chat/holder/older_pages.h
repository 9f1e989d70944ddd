#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

class ChatNotifier;
class ChatSteps;

// The open room's older pages: the chat cache's rows first, then the backend's, until a short
// page ends the history.
class OlderPages final
{
public:
    // Rows asked of the backend, and the page length below which the history ends.
    static constexpr int kOlderPageSize = 100;
    static constexpr int kOlderFullPage = 50;

    OlderPages(ChatNotifier& chat, ChatSteps& steps);
    OlderPages(const OlderPages&) = delete;
    OlderPages& operator=(const OlderPages&) = delete;

    // True when older messages were added to the open room.
    [[nodiscard]] QCoro::Task<bool> loadOlderMessages();
    bool hasMoreOlder() const { return _hasMoreOlder; }
    bool isLoadingOlder() const { return _loadingOlder; }
    // A room opened: nothing is loading and more history may be there.
    void restart();

private:

    ChatNotifier& _chat;
    ChatSteps& _steps;
    bool _loadingOlder = false;
    bool _hasMoreOlder = true;
};

} // namespace tolvik
