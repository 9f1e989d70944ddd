#pragma once

#include "models/connectors/tool_choice.h"
#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// One tool a connector offers, with its approval choice.
struct ConnectorTool
{
    QString name; // machine name
    QString title;
    QString description;
    bool isRead = false; // "kind" exactly "read"; anything else is a write tool
    ToolChoice defaultChoice = ToolChoice::Ask;
    std::optional<ToolChoice> setting;
    bool waivable = false; // the user may change the choice
    bool teamConfirm = false;

    // Throws RecordFormatError when the value is not an object.
    static ConnectorTool fromJson(const Json& json);
    Json toJson() const;

    ToolChoice effectiveChoice() const { return setting.value_or(defaultChoice); }

    bool operator==(const ConnectorTool&) const = default;
};

} // namespace tolvik
