#pragma once

namespace tolvik {

// How a connector tool may run: on its own, or after the user approves.
enum class ToolChoice { Auto, Ask };

} // namespace tolvik
