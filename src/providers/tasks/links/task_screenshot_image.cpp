#include "providers/tasks/links/task_screenshot_image.h"

#include "services/media/public_image_fetch.h"

namespace tolvik {

TaskScreenshotImages taskScreenshotWebImages()
{
    return [](QString url, int decodeWidth) { return fetchPublicImage(std::move(url), decodeWidth); };
}

} // namespace tolvik
