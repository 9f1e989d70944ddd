#pragma once

namespace tolvik {

// Why a document a link asked for cannot be shown.
enum class DocumentUnavailableReason { noAccess, missing, signedOut, unreachable };

} // namespace tolvik
