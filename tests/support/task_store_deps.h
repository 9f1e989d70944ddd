#pragma once

#include "providers/tasks/task_notifier.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "support/test_session.h"

#include <optional>

namespace tolvik::test {

// A task store's deps over a test session: the session's task service and cache, the fake clock
// as clock and scheduler, the session's user signed in, no workspace, online. Tests replace what
// they vary (workspace, connectivity, cache, offline replay).
inline TaskNotifierDeps taskStoreTestDeps(TestProcessContext& process, TestSession& session, AccountSlots& slots)
{
    TaskNotifierDeps deps;
    deps.clock = &process.clock();
    deps.scheduler = &process.clock();
    deps.slots = &slots;
    deps.service = &TaskService::of(session.session());
    deps.cache = &session.session().taskCache();
    deps.workspaceId = [] { return std::optional<QString>(); };
    deps.signedInUserId = [user = session.account().userId] { return std::optional<QString>(user); };
    deps.isOnline = [] { return true; };
    return deps;
}

} // namespace tolvik::test
