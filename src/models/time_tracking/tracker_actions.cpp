#include "models/time_tracking/tracker_actions.h"

#include "utils/json/json.h"

namespace tolvik {

Json trackerActionCall(const QString& name, const Json& args)
{
    return Json{{"name", name}, {"args", args.is_object() ? args : Json::object()}};
}

} // namespace tolvik
