#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

namespace tolvik {

// The WhatsApp link service. Chat's WhatsApp forward is not wired, so
// connecting does nothing yet and answers an empty object at once.
class WhatsAppApiService
{
public:
    static WhatsAppApiService& instance();

    [[nodiscard]] QCoro::Task<Json> connect();
};

} // namespace tolvik
