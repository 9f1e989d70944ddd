#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <memory>

namespace tolvik {

// A task run by an agent.
// Only the id is read so far; the object is kept whole so a trip through the
// cache gives back exactly what the backend sent.
class AgentTask
{
public:
    // Throws std::invalid_argument unless `json` is an object whose "id" is text.
    static AgentTask fromJson(const Json& json);
    Json toJson() const;

    const QString& id() const { return _id; }

private:
    QString _id;
    std::shared_ptr<const Json> _json;
};

} // namespace tolvik
