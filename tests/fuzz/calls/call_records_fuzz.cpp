// Call records from the backend and from pushes: media blocks, call-session objects, session
// rows and intent replies. Reading never throws except the parse errors the readers promise;
// credentials are whole and trimmed and write back the same; a flat answer always has its
// "success" and "session_status"; a call card's session snapshot reads leniently and applying it
// keeps the card's rules (an ended card is never active, the viewer is never among the others).
#include "support/fuzz_support.h"

#include "models/calls/call_session.h"
#include "models/calls/call_people.h"
#include "models/calls/call_session_snapshot.h"
#include "services/calls/calls_v2_client.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        if (const std::optional<Json> answer = tolvik::CallsV2Client::normaliseResponse(bytes, QStringLiteral("ongoing"))) {
            if (!answer->contains("success") || !answer->contains("session_status"))
                tolvik::fuzz::fail("a flat answer has success and session_status", QString::fromStdString(answer->dump()));
        }
    } catch (const std::invalid_argument&) {
        // A status of another kind is the one refusal normalising makes.
    }
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    for (const std::optional<tolvik::CallMediaCredentials>& media :
         {tolvik::CallMediaCredentials::tryParse(*input), tolvik::CallMediaCredentials::fromPushData(*input)}) {
        if (!media)
            continue;
        for (const QString& part : {media->url, media->room, media->token, media->identity}) {
            if (part.isEmpty() || part != part.trimmed())
                tolvik::fuzz::fail("credentials are whole and trimmed", part);
        }
        if (tolvik::CallMediaCredentials::tryParse(media->toJson()) != media)
            tolvik::fuzz::fail("credentials written back read back the same", media->toString());
    }
    try {
        (void)tolvik::CallSession::fromJson(*input);
    } catch (const std::invalid_argument&) {
        // Refusing a malformed object is its contract.
    }
    try {
        const tolvik::CallSession row = tolvik::CallSession::fromSnapshot(*input, tolvik::Instant::fromSeconds(0));
        if (row.sessionId.isEmpty() && !input->contains("call_id"))
            tolvik::fuzz::fail("a row is read only with its call id", QString::fromStdString(input->dump()));
    } catch (const std::invalid_argument&) {
        // As above.
    }
    const tolvik::CallSessionSnapshot snapshot = tolvik::CallSessionSnapshot::read(*input);
    for (const bool group : {false, true}) {
        tolvik::CallRowLive card;
        card.sessionId = QStringLiteral("s1");
        card.groupRule = group;
        card = tolvik::applyCallSnapshot(card, snapshot, QStringLiteral("me"), true);
        card = tolvik::applyCallSnapshot(card, snapshot, QStringLiteral("me"), false);
        if (card.ended == true && card.active)
            tolvik::fuzz::fail("an ended card is not active", QString::fromStdString(input->dump()));
        if (card.others.contains(QStringLiteral("me")))
            tolvik::fuzz::fail("the viewer is not one of the others", QString::fromStdString(input->dump()));
    }
    if (const std::optional<tolvik::CallGuest> guest = tolvik::CallGuest::fromJson(*input)) {
        if (guest->requestId.isEmpty() || guest->name.isEmpty())
            tolvik::fuzz::fail("a guest has a request id and a name", QString::fromStdString(input->dump()));
    }
    try {
        const tolvik::CreateCallInvitesResult invites = tolvik::CreateCallInvitesResult::fromReply(*input);
        if (!input->is_object() && (!invites.failed.isEmpty() || !invites.links.isEmpty()))
            tolvik::fuzz::fail("a reply that is not an object invites nobody", QString::fromStdString(input->dump()));
    } catch (const std::invalid_argument&) {
        // A mistyped list is the reader's one refusal.
    }
    try {
        for (const tolvik::PendingJoinRequest& knock : tolvik::pendingJoinRequestsOf(*input))
            (void)knock.toString();
    } catch (const std::invalid_argument&) {
        // As above.
    }
    return 0;
}
