#include "galleries/calls/call_link_gallery.h"

#include "screens/calls/call_deep_link_screen.h"
#include "widgets/calls/call_live_views.h"

#include <QVBoxLayout>

namespace tolvik {
namespace {

// A still picture: no timer fires and nothing is answered.
class CallLinkGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

class CallLinkGalleryRing final : public SystemCallManager
{
public:
    QCoro::Task<void> applyCallStandDown(QString, QString, QString) override { co_return; }
};

class CallLinkGalleryAnswers final : public CallAnswerCoordinator
{
public:
    QCoro::Task<AcceptOutcome> accept(QString, AcceptSurface, std::optional<QString>) override
    {
        co_return AcceptOutcome{};
    }
};

class CallLinkGalleryNavigator final : public CallScreenNavigator
{
public:
    bool showConnecting(bool, std::optional<QString>, std::optional<QString>, QString, QString) override { return false; }
    void dismissConnecting(QString) override {}
    QCoro::Task<void> openAcceptedCall(bool, QString, QString, Json, std::optional<QString>,
                                       std::optional<QString>) override
    {
        co_return;
    }
};

class CallLinkGalleryPage final : public QWidget
{
public:
    CallLinkGalleryPage()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        const QHash<QString, QString> query{{QStringLiteral("caller_id"), QStringLiteral("u-ana")},
                                            {QStringLiteral("caller_name"), QStringLiteral("Ana Lee")},
                                            {QStringLiteral("call_type"), QStringLiteral("video")}};
        CallDeepLinkPorts ports{_scheduler,
                                _answers,
                                _ring,
                                _navigator,
                                [](const QString&) { return false; },
                                [] { return false; },
                                [] { return std::optional<QString>(QStringLiteral("u-me")); },
                                [](const QString&) {},
                                []() -> QCoro::Task<void> { co_return; },
                                [](const QString&) {}};
        layout->addWidget(
            new CallDeepLinkScreen(CallDeepLinkArgs::fromLink(QStringLiteral("s-gallery"), query), std::move(ports)));
    }

    // The page goes before the stand-ins it answers through.
    ~CallLinkGalleryPage() override { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }

private:
    CallLinkGalleryScheduler _scheduler;
    CallLinkGalleryRing _ring;
    CallLinkGalleryAnswers _answers;
    CallLinkGalleryNavigator _navigator;
};

CallCaption callLiveGalleryLine(int seq, const char* speaker, const char* text, bool isFinal)
{
    CallCaption line;
    line.id = QStringLiteral("seq:") + QString::number(seq);
    line.speaker = QString::fromUtf8(speaker);
    line.text = QString::fromUtf8(text);
    line.isFinal = isFinal;
    return line;
}

} // namespace

std::unique_ptr<QWidget> createCallLiveViewsGallery()
{
    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* strip = new CallCaptionsStrip;
    strip->setLines({callLiveGalleryLine(1, "Ada Lind", "Shall we go over the launch plan first?", true),
                     callLiveGalleryLine(2, "Ben Okafor", "Yes, I have the numbers from last week.", true),
                     callLiveGalleryLine(3, "Ben Okafor", "Sign-ups are up a little over ten percent.", true),
                     callLiveGalleryLine(4, "Ada Lind", "That is better than we hoped, and", false)});
    column->addWidget(strip);
    const auto chipsWith = [](LiveListeningState listening, QString who, std::optional<QString> failure) {
        auto* chips = new CallLiveChips;
        CallLiveChipsInputs inputs;
        inputs.listening = std::move(listening);
        inputs.whoPaused = std::move(who);
        inputs.failure = std::move(failure);
        inputs.captionsAvailable = true;
        chips->setInputs(std::move(inputs));
        return chips;
    };
    LiveListeningState paused;
    paused.paused = true;
    LiveListeningState unavailable;
    unavailable.unavailable = true;
    column->addWidget(chipsWith({}, QStringLiteral("someone"), std::nullopt));
    column->addWidget(chipsWith(paused, QStringLiteral("you"), std::nullopt));
    column->addWidget(chipsWith(unavailable, QStringLiteral("someone"), std::nullopt));
    column->addWidget(chipsWith(paused, QStringLiteral("Ada Lind"), QStringLiteral("Couldn't resume")));
    column->addStretch(1);
    return page;
}

std::unique_ptr<QWidget> createCallLinkGallery()
{
    return std::make_unique<CallLinkGalleryPage>();
}

} // namespace tolvik
