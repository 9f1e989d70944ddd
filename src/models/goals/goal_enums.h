#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace tolvik {

enum class GoalRole { goal, strategy, milestone, project };
enum class GoalHealth { ok, risk, off, stalled, paused, done, upcoming };
enum class GoalKind { main, supporting };
enum class MilestoneType { outcome, delivery };
enum class GoalGroupKind { function, product, other };
// Not a wire enumeration: "down" is down, every other value up.
enum class MetricDirection { up, down };
enum class StrategyDecisionKind { continue_, change, stop, works, failed };
enum class StrategyInterpretation { supported, contradicted, inconclusive };
enum class GoalHorizon { quarter, month, week };

// The wire forms of each enumeration, in declaration order.
template<typename E>
struct GoalWireForms;

#define TOLVIK_GOAL_WIRE(E, ...)                                                                                   \
    template<>                                                                                                     \
    struct GoalWireForms<E>                                                                                        \
    {                                                                                                              \
        static constexpr std::array forms{__VA_ARGS__};                                                            \
    };
TOLVIK_GOAL_WIRE(GoalRole, std::string_view("goal"), std::string_view("strategy"), std::string_view("milestone"),
                 std::string_view("project"))
TOLVIK_GOAL_WIRE(GoalHealth, std::string_view("ok"), std::string_view("risk"), std::string_view("off"),
                 std::string_view("stalled"), std::string_view("paused"), std::string_view("done"),
                 std::string_view("upcoming"))
TOLVIK_GOAL_WIRE(GoalKind, std::string_view("main"), std::string_view("supporting"))
TOLVIK_GOAL_WIRE(MilestoneType, std::string_view("outcome"), std::string_view("delivery"))
TOLVIK_GOAL_WIRE(GoalGroupKind, std::string_view("function"), std::string_view("product"), std::string_view("other"))
TOLVIK_GOAL_WIRE(StrategyDecisionKind, std::string_view("continue"), std::string_view("change"),
                 std::string_view("stop"), std::string_view("works"), std::string_view("failed"))
TOLVIK_GOAL_WIRE(StrategyInterpretation, std::string_view("supported"), std::string_view("contradicted"),
                 std::string_view("inconclusive"))
TOLVIK_GOAL_WIRE(GoalHorizon, std::string_view("quarter"), std::string_view("month"), std::string_view("week"))
#undef TOLVIK_GOAL_WIRE

// The index of the first form equal to the value (a string, compared exactly), else -1.
int goalWireIndex(const Json& value, const std::string_view* forms, std::size_t count);

template<typename E>
std::optional<E> goalWireParse(const Json& value)
{
    constexpr auto& forms = GoalWireForms<E>::forms;
    const int index = goalWireIndex(value, forms.data(), forms.size());
    return index < 0 ? std::nullopt : std::optional<E>(static_cast<E>(index));
}

template<typename E>
QString goalWire(E value)
{
    const std::string_view form = GoalWireForms<E>::forms.at(static_cast<std::size_t>(value));
    return QString::fromLatin1(form.data(), qsizetype(form.size()));
}

// "Quarter", "Month", "Week".
QString goalHorizonLabel(GoalHorizon horizon);

} // namespace tolvik
