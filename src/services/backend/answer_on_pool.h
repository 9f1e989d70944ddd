#pragma once

#include "services/backend/backend_json_client.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_fwd.h"

#include <utility>

namespace tolvik {

// read(the answer's object) on the CPU pool, where the answer is also freed: a long list copied,
// mapped and torn down on the main thread holds the window. A non-object fails as jsonObject does.
// `read` must touch nothing of the awaiting thread. Start it in its own statement, then await it.
template<typename Read>
[[nodiscard]] auto readObjectOnPool(Json answer, Read read)
{
    return runOnPool([answer = std::move(answer), read = std::move(read)]() mutable {
        return read(jsonObject(std::move(answer)));
    });
}

} // namespace tolvik
