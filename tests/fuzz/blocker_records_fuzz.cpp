// Blockers from task and goal reads and the answers of blocker writes, and the typed text a
// blocker may wait on. Reading never throws; a blocker written back reads back the same; a
// pending blocker is never read from the wire's id unless it says so; typed links are only ever
// http or https with a host.
#include "support/fuzz_support.h"

#include "models/stages/blocker.h"
#include "models/stages/blocker_action.h"
#include "models/stages/blocker_refs.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<tolvik::WorkRef> link = tolvik::linkRefFromText(text)) {
        const QUrl url(link->url);
        const QString scheme = url.scheme();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
            tolvik::fuzz::fail("a typed link is http or https with a host", link->url);
    }
    (void)tolvik::messageRefFromText(text);
    (void)tolvik::contactRefFromText(text);

    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    for (const tolvik::Blocker& blocker : tolvik::Blocker::listFrom(*input)) {
        if (blocker.id.isEmpty() || blocker.taskId.isEmpty())
            tolvik::fuzz::fail("a blocker has its ids", QString::fromStdString(input->dump()));
        const Json form = blocker.toJson();
        if (tolvik::Blocker::tryParse(form) != blocker)
            tolvik::fuzz::fail("a blocker written back reads back the same", QString::fromStdString(form.dump()));
        (void)tolvik::blockerSummary(blocker);
        (void)tolvik::blockerAction(blocker, true);
        (void)tolvik::remindPrompt(blocker);
    }
    (void)tolvik::BlockerWrite::fromJson(*input);
    (void)tolvik::BlockerTask::fromJson(*input);
    return 0;
}
