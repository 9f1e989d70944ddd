// Task descriptions as anyone can write them, read into a card's one-line preview.
#include "support/fuzz_support.h"

#include "models/tasks/list/task_preview.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)tolvik::taskPreviewText(tolvik::fuzz::text(data, size));
    return 0;
}
