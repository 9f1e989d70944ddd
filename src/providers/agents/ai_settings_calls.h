#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class AgentService;
class StateContainer;

// What the AI settings pages ask of the account's agent client; each throws what the client threw.
struct AiSettingsCalls
{
    // The usage report of the last `days` days.
    std::function<QCoro::Task<Json>(int days)> usage;
    // The per-feature effort settings.
    std::function<QCoro::Task<Json>()> features;
    // The feature as the backend now holds it; none when the answer was not one. No tier: the default.
    std::function<QCoro::Task<std::optional<Json>>(QString key, std::optional<QString> tier)> setFeatureTier;

    // Through the client given (it must outlive the calls).
    static AiSettingsCalls over(AgentService& agents);
    // Through the window's account's client, read at each call (signed out: one that sends no token);
    // NotSignedInException once the window is gone.
    static AiSettingsCalls forWindow(StateContainer& state);
    // Through a client of nobody, which sends no token.
    static AiSettingsCalls signedOut();

    // What the usage card shows for a failed usage read: a refused session (401, 403) or a lost
    // connection as such, else the answer's "detail", the failure's message or "Couldn't load usage
    // data."
    static QString usageFailureText(const std::exception_ptr& failure);
};

} // namespace tolvik
