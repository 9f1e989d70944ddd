#include "app_bootstrap/startup/supabase_ready.h"

#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/with_timeout.h"

#include <optional>

namespace tolvik::supabase_ready {
namespace {

struct SupabaseReadyState
{
    bool ready = false;
    std::optional<Completer<void>> signal;
};

SupabaseReadyState& supabaseReadyState()
{
    static SupabaseReadyState state;
    return state;
}

Completer<void>& supabaseReadySignal()
{
    auto& state = supabaseReadyState();
    if (!state.signal)
        state.signal.emplace();
    return *state.signal;
}

} // namespace

bool isSupabaseReady()
{
    return supabaseReadyState().ready;
}

void markSupabaseReady()
{
    auto& state = supabaseReadyState();
    if (state.ready)
        return;
    state.ready = true;
    supabaseReadySignal().complete();
}

QCoro::Task<bool> waitForSupabaseReady()
{
    if (isSupabaseReady())
        co_return true;
    Completer<void> signal = supabaseReadySignal();
    try {
        auto wait = withTimeout(signal.task(), kWaitLimitMs);
        co_await std::move(wait);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void resetForTesting()
{
    auto& state = supabaseReadyState();
    state.ready = false;
    state.signal.reset();
}

} // namespace tolvik::supabase_ready
