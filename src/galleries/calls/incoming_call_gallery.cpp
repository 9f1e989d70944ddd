#include "galleries/calls/incoming_call_gallery.h"

#include "galleries/kit/gallery_captions.h"
#include "galleries/kit/gallery_page.h"
#include "models/chat/rooms/chat_participant.h"
#include "screens/incoming_call/incoming_call_screen.h"
#include "widgets/calls/call_ring_window.h"
#include "widgets/calls/incoming_call_views.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace tolvik {
namespace {

// The gallery's rings answer nothing.
class GalleryRingActions final : public IncomingRingActions
{
public:
    QCoro::Task<AcceptOutcome> accept(IncomingRing, std::function<bool()>) override { co_return AcceptOutcome{}; }
    void decline(const QString&) override {}
    void cancelAnswer(const QString&) override {}
};

ChatParticipant galleryPerson(const QString& id, const QString& name)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    return person;
}

IncomingRing galleryRing(bool group)
{
    IncomingRing ring;
    ring.sessionId = group ? QStringLiteral("gallery-group") : QStringLiteral("gallery-direct");
    ring.invitation.sessionId = ring.sessionId;
    ring.invitation.callerId = QStringLiteral("gallery-ada");
    ring.invitation.callerName = QStringLiteral("Ada Lovelace");
    ring.participants = {galleryPerson(QStringLiteral("gallery-ada"), QStringLiteral("Ada Lovelace"))};
    if (group) {
        ring.invitation.callTitle = QStringLiteral("Design review");
        ring.directRoom = false;
        ring.roomName = QStringLiteral("Design");
        ring.teamName = QStringLiteral("Acme");
        const char* const names[] = {"Grace Hopper", "Alan Turing", "Katherine Johnson", "Linus Torvalds",
                                     "Margaret Hamilton"};
        int i = 0;
        for (const char* name : names)
            ring.participants.append(galleryPerson(QStringLiteral("gallery-%1").arg(i++), QString::fromUtf8(name)));
    } else {
        ring.teamName = QStringLiteral("DM");
    }
    return ring;
}

} // namespace

std::unique_ptr<QWidget> createIncomingCallGallery()
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("incomingCallGallery"), QSize(1100, 780));
    auto actions = std::make_shared<GalleryRingActions>();
    auto* columns = new QHBoxLayout(page.get());
    columns->setContentsMargins(24, 24, 24, 24);
    columns->setSpacing(24);

    auto* left = new QVBoxLayout();
    left->setSpacing(10);
    left->addWidget(galleryCaption(QStringLiteral("In-app ring")));
    left->addWidget(new IncomingCallScreen(galleryRing(false), true, actions, QStringLiteral("gallery-me")));
    left->addWidget(new IncomingCallScreen(galleryRing(true), true, actions, QStringLiteral("gallery-me")));
    auto* connecting = new IncomingCallScreen(galleryRing(true), true, actions, QStringLiteral("gallery-me"));
    connecting->acceptCall();
    left->addWidget(connecting);
    left->addWidget(galleryCaption(QStringLiteral("Ring window")));
    auto* window = new CallRingWindow();
    // Drawn inside the page here; the app shows it as its own window.
    window->setWindowFlags(Qt::Widget);
    window->setRing({QStringLiteral("gallery-group"), QStringLiteral("[Acme] Ada Lovelace • Design review"),
                     QStringLiteral("Ada Lovelace"), QStringLiteral("gallery-ada"), QString(), true});
    left->addWidget(window);
    left->addStretch(1);
    columns->addLayout(left, 0);

    auto* full = new QVBoxLayout();
    full->addWidget(galleryCaption(QStringLiteral("Full screen")));
    auto* ringing = new IncomingCallScreen(galleryRing(true), false, actions, QStringLiteral("gallery-me"));
    ringing->setFixedSize(320, 680);
    full->addWidget(ringing);
    columns->addLayout(full, 0);

    auto* answer = new QVBoxLayout();
    answer->addWidget(galleryCaption(QStringLiteral("Connecting")));
    auto* view = new CallConnectingView(QStringLiteral("Ada Lovelace"), QStringLiteral("gallery-ada"), QString(), false,
                                        QStringLiteral("Direct Message"));
    view->setFixedSize(320, 680);
    answer->addWidget(view);
    columns->addLayout(answer, 0);
    columns->addStretch(1);
    return page;
}

} // namespace tolvik
