#pragma once

#include "providers/ask_wendo/ask_wendo.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/presence/presence_providers.h"
#include "support/chat_holder_fixture.h"
#include "support/own_assistant_known.h"

#include <memory>

namespace tolvik {

// Ada is signed in with her chat holder over the stand-in; her assistant is a
// stand-in account so threads can seat it. `ask` is the scope the asking runs in:
// no gateway openings or home events, and each ask call goes through `calls`, so a
// test can replace one step.
class AskWendoFixture : public ChatHolderFixture
{
protected:
    AskWendoFixture() : ChatHolderFixture(Setup{}) {}

    void SetUp() override
    {
        wendo = backend.createAccount(QStringLiteral("wendo@example.com"), QStringLiteral("Wendo"));
        signedInHolder(false);
        const GatewayConnect noOpenings{[](std::function<void()>) { return std::function<void()>([] {}); }};
        const AssistantHomeEvents noEvents{[](std::function<void(int)>) { return std::function<void()>([] {}); }};
        ask = std::make_unique<StateContainer>(
            *scope, std::vector<ProviderOverride>{
                        ownUserIdProvider.inScope(),
                        gatewayConnectProvider.overrideWithValue(noOpenings),
                        assistantHomeEventsProvider.overrideWithValue(noEvents),
                        ownAssistantProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<OwnAssistantNotifier>(c, &sessions);
                        }),
                        assistantWakeProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<AssistantWakeNotifier>(c, &sessions);
                        }),
                        askWendoCallsProvider.overrideWith([this](StateContainer&) {
                            AskWendoCalls forward;
                            forward.resolveAssistantId = [this] { return calls.resolveAssistantId(); };
                            forward.materializeTaskRoom = [this](QString id) { return calls.materializeTaskRoom(std::move(id)); };
                            forward.hydrateRoom = [this](QString id) { return calls.hydrateRoom(std::move(id)); };
                            forward.createPrivateThread = [this](QString id, QStringList seats) {
                                return calls.createPrivateThread(std::move(id), std::move(seats));
                            };
                            forward.send = [this](AskWendoSend message) { return calls.send(std::move(message)); };
                            forward.outbox = &adaSession->outbox();
                            return std::make_unique<ValueNotifier<AskWendoCalls>>(forward);
                        })});
        test::knowOwnAssistant(*ask, wendo.userId);
        calls = askWendoCallsOver(*ask, chatService, &adaSession->outbox());
    }
    void TearDown() override
    {
        quiesce();
        ask.reset();
    }

    test::DevBackendAccount wendo;
    AskWendoCalls calls;
    std::unique_ptr<StateContainer> ask;
};

} // namespace tolvik
