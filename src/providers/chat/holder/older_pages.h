#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

class ChatNotifier;

// The open room's older pages: the chat cache's rows first, then the backend's, until a short
// page ends the history.
class OlderPages final
{
public:
    // Rows asked of the backend, and the page length below which the history ends.
    static constexpr int kOlderPageSize = 100;
    static constexpr int kOlderFullPage = 50;

    explicit OlderPages(ChatNotifier& chat);
    OlderPages(const OlderPages&) = delete;
    OlderPages& operator=(const OlderPages&) = delete;

    // True when older messages were added to the open room.
    [[nodiscard]] QCoro::Task<bool> loadOlderMessages();
    bool hasMoreOlder() const { return _hasMoreOlder; }
    bool isLoadingOlder() const { return _loadingOlder; }
    // A room opened: nothing is loading and more history may be there.
    void restart();

private:
    // The holder and its other parts reach each other's steps.
    friend class ChatNotifier;

    ChatNotifier& _chat;
    bool _loadingOlder = false;
    bool _hasMoreOlder = true;
};

} // namespace tolvik
