#include "galleries/chat/chat_links_gallery.h"

#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_rail.h"
#include "screens/links/chat_link_screen.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Owns the state its one view reads; the view goes first.
class ChatLinksGalleryHost : public QWidget
{
public:
    ChatLinksGalleryHost() : _state(std::make_unique<StateContainer>()) {}
    ~ChatLinksGalleryHost() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    StateContainer& state() { return *_state; }
    void hold(QWidget* view, QSize size)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        resize(size);
    }

private:
    std::unique_ptr<StateContainer> _state;
};

} // namespace

std::unique_ptr<QWidget> createChatLinkOfflineGallery()
{
    auto host = std::make_unique<ChatLinksGalleryHost>();
    ChatLinkScreenEnv env;
    env.isOnline = [] { return false; };
    env.openRoom = [](QString) {};
    env.navigate = [](QString) {};
    auto* screen = new ChatLinkScreen(host->state(), QStringLiteral("room-never-seen"), QStringLiteral("m1"), env);
    host->hold(screen, QSize(700, 520));
    // The decision runs after the first frame.
    for (int turn = 0; turn < 50 && !screen->notAvailable(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return host;
}

std::unique_ptr<QWidget> createChatRailGallery()
{
    auto host = std::make_unique<ChatLinksGalleryHost>();
    StateContainer& state = host->state();
    state.read(documentProvider).install([](QString id) -> QCoro::Task<std::optional<Document>> {
        co_return Document{id, QStringLiteral("Launch plan"),
                           QStringLiteral("Goals for the first week:\n- invite the pilot teams\n- settle the pricing "
                                          "page\n- record the walkthrough"),
                           {}, {}, {}};
    });
    const Document beside{QStringLiteral("doc-1"), QStringLiteral("Launch plan"), {}, {}, {}, {}};
    state.read(openDocumentsProvider).open(beside, OpenDocumentsNotifier::OpenOptions{std::nullopt, DocumentPane::primary, true});
    host->hold(new ChatRail(state), QSize(420, 640));
    host->show();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return host;
}

} // namespace tolvik
