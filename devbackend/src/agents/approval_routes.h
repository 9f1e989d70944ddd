#pragma once

namespace tolvik::devbackend {

class Router;
struct ApiContext;

// POST "/api/v1/approvals/{id}/approve" and ".../reject".
void registerApprovalAnswerRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
