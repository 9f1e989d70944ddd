#pragma once

#include "support/devbackend_fixture.h"
#include "utils/json/json_fwd.h"

#include <QList>

namespace tolvik::test {

// The in-process stand-in wired into the client for one search test: the
// backend address and trusted host, a signed-in user's token, and the
// process's GET-only search flag cleared; all undone at the end.
class SearchStandIn
{
public:
    SearchStandIn();
    ~SearchStandIn();

    devbackend::DevBackend* operator->() { return &backend.backend(); }
    // The next POST to "/api/v1/search" answers this; `never`: it stays open.
    void answerSearch(const Json& body, int status = 200, bool never = false);
    QList<devbackend::HttpRequest> searchRequests();

    DevBackendFixture backend;
    DevBackendAccount user;
};

} // namespace tolvik::test
