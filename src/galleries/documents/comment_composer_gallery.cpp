#include "galleries/documents/comment_composer_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "widgets/document_editor/comment_composer.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QPainter>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

CommentComposerDeps commentComposerGalleryDeps()
{
    CommentComposerDeps deps;
    deps.loadPeople = []() -> QCoro::Task<QList<ChatParticipant>> {
        ChatParticipant ben;
        ben.id = QStringLiteral("user-ben");
        ben.name = QStringLiteral("Ben Okafor");
        ChatParticipant cleo;
        cleo.id = QStringLiteral("user-cleo");
        cleo.name = QStringLiteral("Cleo Marsh");
        co_return QList<ChatParticipant>{ben, cleo};
    };
    deps.searchEntities = [](QString) -> QCoro::Task<QList<Entity>> { co_return QList<Entity>{}; };
    deps.post = [](CommentPost) -> QCoro::Task<DocCommentThread> {
        throw std::runtime_error("the gallery posts nothing");
        co_return DocCommentThread{};
    };
    return deps;
}

} // namespace

CommentComposerGallery::CommentComposerGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comment-composer-gallery"));
    resize(420, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 160, 30, 30);
    auto* composer = new CommentComposer(Json{{"from", 12}, {"to", 48}},
                                         QStringLiteral("The desktop editor reaches every workspace before the launch in "
                                                        "the second week of May."),
                                         commentComposerGalleryDeps(), this);
    column->addWidget(composer);
    column->addStretch(1);
    composer->field()->setRawText(QStringLiteral("Can we move this a week? @[user:user-cleo:Cleo Marsh] ask @B"));
}

void CommentComposerGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
