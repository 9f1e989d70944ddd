#pragma once

#include "models/work/work_ref.h"

#include <QString>

#include <optional>

namespace tolvik {

// What a blocker waits on, read from typed text; none when the text is not one. Never throw.
// A web address: http or https only, a host with a dot or "localhost"; a bare domain gets
// "https://". The title is the host.
std::optional<WorkRef> linkRefFromText(const QString& text);
// A bare message id (8 to 200 of letters, digits, "_" and "-"), or a link on any host whose path
// begins "app/chat/<room>" or "chats/<room>" with a non-empty "msg" query value.
std::optional<WorkRef> messageRefFromText(const QString& text);
// Anything non-blank: a contact titled with the trimmed text.
std::optional<WorkRef> contactRefFromText(const QString& text);

} // namespace tolvik
