#include "models/stages/gate_state.h"

#include "models/stages/stage_json.h"
#include "utils/json/json.h"

namespace tolvik {

GateView GateView::fromJson(const Json& value)
{
    GateView gate;
    gate.key = stage_json::text(value, "gate_key");
    gate.kind = stage_json::text(value, "kind");
    gate.state = stage_json::text(value, "state");
    gate.decidedAt = stage_json::time(value, "decided_at");
    return gate;
}

Json GateView::toJson() const
{
    return Json{{"gate_key", key.toStdString()},
                {"kind", kind.toStdString()},
                {"state", state.toStdString()},
                {"decided_at", stage_json::timeOrNull(decidedAt)}};
}

GateState GateState::fromJson(const Json& value)
{
    GateState gates;
    gates.verdict = stage_json::text(value, "verdict");
    gates.holding = stage_json::texts(value, "holding");
    if (value.is_object()) {
        if (const auto list = value.find("gates"); list != value.end() && list->is_array()) {
            for (const Json& gate : *list) {
                if (gate.is_object())
                    gates.gates.append(GateView::fromJson(gate));
            }
        }
    }
    return gates;
}

Json GateState::toJson() const
{
    Json list = Json::array();
    for (const GateView& gate : gates)
        list.push_back(gate.toJson());
    return Json{{"verdict", verdict.toStdString()},
                {"holding", stage_json::textsJson(holding)},
                {"gates", std::move(list)}};
}

} // namespace tolvik
