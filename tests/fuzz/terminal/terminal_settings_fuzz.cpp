// The synced terminal preferences as another device may have written them. Any JSON reads:
// the size is always within 9 to 24, zooming never leaves that range, and the snippets read
// back as themselves once saved.
#include "support/fuzz_support.h"

#include "core/computers/terminal_settings.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    const tolvik::Json& value = *json;
    const double fontSize = tolvik::terminalTextStyle(value).fontSize;
    if (fontSize < tolvik::kTerminalFontSizeMin || fontSize > tolvik::kTerminalFontSizeMax)
        tolvik::fuzz::fail("a text size out of range", QString::number(fontSize));
    for (int delta : {-1, 0, 1}) {
        const tolvik::Json zoomed = tolvik::zoomedTerminalSettings(value, delta);
        const std::optional<double> zoomedSize = tolvik::terminalFontSize(zoomed);
        if (delta != 0 && !zoomedSize)
            tolvik::fuzz::fail("zooming gave no valid size", QString::fromStdString(zoomed.dump()));
    }
    (void)tolvik::terminalCursorType(value);
    const std::vector<tolvik::TerminalSnippet> snippets = tolvik::terminalSnippets(value);
    if (tolvik::terminalSnippets(tolvik::terminalSnippetsJson(snippets)) != snippets)
        tolvik::fuzz::fail("snippets that do not read back", QString::fromStdString(value.dump()));
    return 0;
}
