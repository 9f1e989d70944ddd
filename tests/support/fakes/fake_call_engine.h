#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/calls/call_engine.h"

#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvik::test {

// Recording fakes of the call engine's parts, each writing one line per call
// into a shared log so tests can check order across parts.
struct CallEngineLog
{
    QStringList lines;
    void add(const QString& line) { lines.append(line); }
};

class FakeCallKit final : public CallKitService
{
public:
    explicit FakeCallKit(std::shared_ptr<CallEngineLog> log) : _log(std::move(log)) {}
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> showIncomingCall(QString, QString, QString callerName, Json, bool, QString callKey,
                                       std::optional<QString>) override
    {
        _log->add(QStringLiteral("callkit.show ") + callKey + u' ' + callerName);
        co_return;
    }
    QCoro::Task<void> applyCallKitMute(QString id, bool muted) override
    {
        _log->add(QStringLiteral("callkit.mute ") + id + (muted ? u" on" : u" off"));
        co_return;
    }
    QCoro::Task<void> dismissLocally(QString key) override
    {
        _log->add(QStringLiteral("callkit.dismiss ") + key);
        co_return;
    }
    void triggerAddParticipants(QString sessionId) override { _log->add(QStringLiteral("callkit.add ") + sessionId); }
    bool handleChannelEvent(const QString& method, const Json&) override
    {
        const bool known = method == u"callKitAudioActivated" || method == u"callKitAudioDeactivated"
                           || method == u"callKitVideoRequested";
        if (known)
            _log->add(QStringLiteral("callkit.event ") + method);
        return known;
    }

private:
    std::shared_ptr<CallEngineLog> _log;
};

class FakeSystemCalls final : public SystemCallManager
{
public:
    struct Shown
    {
        Json data;
        bool video = false;
        ChatRoom room;
        CallInvitation invitation;
        QList<ChatParticipant> participants;
        QString sessionId;
    };
    explicit FakeSystemCalls(std::shared_ptr<CallEngineLog> log) : _log(std::move(log)) {}
    QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType, QString) override
    {
        _log->add(QStringLiteral("system.standDown ") + sessionId + u' ' + eventType);
        co_return;
    }
    void onLocalIncomingCallAccepted(QString sessionId) override
    {
        _log->add(QStringLiteral("system.accepted ") + sessionId);
    }
    bool presentsRing(const QString& sessionId) const override { return presenting == sessionId; }
    QCoro::Task<void> showIncomingCall(Json data, bool video, ChatRoom room, CallInvitation invitation,
                                       QList<ChatParticipant> participants, QString sessionId) override
    {
        _log->add(QStringLiteral("system.show ") + sessionId);
        shown.push_back({std::move(data), video, std::move(room), std::move(invitation), std::move(participants),
                         sessionId});
        co_return;
    }
    std::optional<Json> consumePendingRejoin() override
    {
        _log->add(QStringLiteral("system.consumeRejoin"));
        return std::nullopt;
    }
    void clearPersistedCall() override { _log->add(QStringLiteral("system.clearPersisted")); }

    std::vector<Shown> shown;
    // The session this device is ringing for.
    std::optional<QString> presenting;

private:
    std::shared_ptr<CallEngineLog> _log;
};

class FakeAnswers final : public CallAnswerCoordinator
{
public:
    explicit FakeAnswers(std::shared_ptr<CallEngineLog> log) : _log(std::move(log)) {}
    QCoro::Task<AcceptOutcome> accept(QString sessionId, AcceptSurface surface,
                                      std::optional<QString> callKitUuid) override
    {
        _log->add(QStringLiteral("answers.accept ") + sessionId
                  + (surface == AcceptSurface::callKit    ? u" callKit "
                     : surface == AcceptSurface::deepLink ? u" deepLink "
                                                          : u" notification ")
                  + callKitUuid.value_or(QStringLiteral("-")));
        if (throws)
            throw std::runtime_error("accept broke");
        co_return outcome;
    }
    AcceptOutcome outcome;
    bool throws = false;

private:
    std::shared_ptr<CallEngineLog> _log;
};

class FakeCallNavigator final : public CallScreenNavigator
{
public:
    explicit FakeCallNavigator(std::shared_ptr<CallEngineLog> log) : _log(std::move(log)) {}
    bool showConnecting(bool video, std::optional<QString>, std::optional<QString>, QString callerName,
                        QString sessionId) override
    {
        _log->add(QStringLiteral("nav.connecting ") + sessionId + u' ' + callerName + (video ? u" video" : u" voice"));
        return pushes;
    }
    void dismissConnecting(QString reason) override { _log->add(QStringLiteral("nav.dismiss ") + reason); }
    QCoro::Task<void> openAcceptedCall(bool video, QString callerId, QString callerName, Json,
                                       std::optional<QString>, std::optional<QString> callKitUuid) override
    {
        _log->add(QStringLiteral("nav.open ") + callerId + u' ' + callerName + (video ? u" video " : u" voice ")
                  + callKitUuid.value_or(QStringLiteral("-")));
        co_return;
    }
    bool pushes = true;

private:
    std::shared_ptr<CallEngineLog> _log;
};

class FakeCallOverlay final : public CallOverlayPresenter
{
public:
    explicit FakeCallOverlay(std::shared_ptr<CallEngineLog> log) : _log(std::move(log)) {}
    void showAcceptFailureToast(QString code) override { _log->add(QStringLiteral("overlay.failed ") + code); }
    QCoro::Task<void> showFullScreenCallOverlay(IncomingRing ring) override
    {
        _log->add(QStringLiteral("overlay.show ") + ring.sessionId);
        co_return;
    }
    void popIncomingCallRoute() override { _log->add(QStringLiteral("overlay.pop")); }

private:
    std::shared_ptr<CallEngineLog> _log;
};

class FakeEndRouter final : public CallKitEndRouter
{
public:
    explicit FakeEndRouter(std::shared_ptr<CallEngineLog> log) : _log(std::move(log)) {}
    QCoro::Task<CallKitEndVerb> route(std::optional<QString> sessionId, QString callKitId) override
    {
        _log->add(QStringLiteral("end.route ") + sessionId.value_or(QStringLiteral("-")) + u' ' + callKitId);
        co_return verb;
    }
    void noteRingShown(QString key) override { _log->add(QStringLiteral("end.noteShown ") + key); }
    CallKitEndVerb verb = CallKitEndVerb::declined;

private:
    std::shared_ptr<CallEngineLog> _log;
};

// The whole engine over one log.
struct FakeCallEngine
{
    std::shared_ptr<CallEngineLog> log = std::make_shared<CallEngineLog>();
    std::shared_ptr<FakeCallKit> callKit = std::make_shared<FakeCallKit>(log);
    std::shared_ptr<FakeSystemCalls> systemCalls = std::make_shared<FakeSystemCalls>(log);
    std::shared_ptr<FakeAnswers> answers = std::make_shared<FakeAnswers>(log);
    std::shared_ptr<FakeCallNavigator> navigator = std::make_shared<FakeCallNavigator>(log);
    std::shared_ptr<FakeCallOverlay> overlay = std::make_shared<FakeCallOverlay>(log);
    std::shared_ptr<FakeEndRouter> endRouter = std::make_shared<FakeEndRouter>(log);

    CallEngine engine() const
    {
        CallEngine e;
        e.callKit = callKit;
        e.systemCalls = systemCalls;
        e.answers = answers;
        e.navigator = navigator;
        e.overlay = overlay;
        e.endRouter = endRouter;
        return e;
    }
};

} // namespace tolvik::test
