// The gateway's frames as a hostile or broken server could send them: every
// operation of the socket's text frames, read by a client that is not
// connected (nothing is written back), and the state snapshot reader. Each frame is handled in
// its own turn: without the posted call that ends the turn's time for frames, every frame after
// the first few milliseconds only joined the queue, kept for the rest of the run.
#include "support/fuzz_support.h"

#include "services/gateway/gateway_client.h"
#include "services/gateway/gateway_cursor_store.h"
#include "services/gateway/gateway_protocol.h"
#include "services/gateway/gateway_types.h"
#include "utils/json/json_read.h"

#include <QCoreApplication>

#include <memory>

namespace {

class GatewayFramesFuzzStore final : public tolvik::GatewayCursorStore
{
public:
    std::optional<QString> read() override { return value; }
    void write(const QString& cursor) override { value = cursor; }
    void clear() override { value.reset(); }
    std::optional<QString> value;
};

tolvik::GatewayClient& gatewayFramesFuzzClient()
{
    static auto* client = new tolvik::GatewayClient(QStringLiteral("https://gateway.invalid"),
                                                    std::make_shared<GatewayFramesFuzzStore>());
    return *client;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    gatewayFramesFuzzClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Larger frames are read on the pool by the same reader; gateway_frame_cap fuzzes the size
    // rules. Longer inputs only slowed every run down.
    if (size > size_t(tolvik::kGatewayInlineFrameChars))
        return 0;
    const QString text = tolvik::fuzz::text(data, size);
    tolvik::GatewayClient& client = gatewayFramesFuzzClient();
    if (client.receiveFrameForTesting(text) != 0)
        tolvik::fuzz::fail("the last input's frame was left waiting after its turn", text);
    QCoreApplication::sendPostedEvents();
    if (const std::optional<tolvik::Json> frame = tolvik::fuzz::json(data, size)) {
        if (const tolvik::Json* body = tolvik::JsonRead::field(*frame, "data"))
            (void)tolvik::GatewayStateSnapshot::fromFrame(*body);
        if (const std::optional<QString> id = tolvik::JsonRead::text(*frame, "inbox_id"))
            (void)tolvik::isInboxIdAfter(*id, tolvik::JsonRead::text(*frame, "cursor"));
    }
    (void)tolvik::gatewayStreamUrl(text);
    (void)tolvik::bearerProtocols(text);
    return 0;
}
