#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

class Router;
class Store;
struct ApiContext;

// POST "/api/v1/approvals/{id}/approve" and ".../reject".
void registerApprovalAnswerRoutes(Router& router, ApiContext& context);

// How the approval was answered ({"id", "status", "decided_by", "decided_by_name", ...}); none while open.
std::optional<Json> standInApprovalDecision(Store& store, const QString& approvalId);

} // namespace tolvik::devbackend
