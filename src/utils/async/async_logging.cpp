#include "utils/async/async_logging.h"

namespace tolvik {

Q_LOGGING_CATEGORY(lcTolvikAsync, "tolvik.async")

} // namespace tolvik
