#pragma once

namespace tolvik::devbackend {

struct ApiContext;
class Router;

// Images pasted into the web editors, multipart part "file" (image/*, up to
// 10 MiB), stored in the "public" bucket under a fresh folder per upload:
//   POST /api/v1/documents/{id}/images     members of the document's team only
//   POST /api/v1/tasks/{id}/attachments    members of the task's workspace when the task is known
// Both answer {"data": {"url": <the stored image's public address>}}.
void registerEditorUploadRoutes(Router& router, ApiContext& context);

} // namespace tolvik::devbackend
