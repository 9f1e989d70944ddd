#include "galleries/calls/call_placeholder_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/placeholders/call_placeholder_views.h"

#include <QGridLayout>
#include <QPainter>

namespace tolvik {
namespace {

class CallPlaceholderGallery final : public QWidget
{
public:
    CallPlaceholderGallery()
    {
        setObjectName(QStringLiteral("callPlaceholderGallery"));
        resize(1200, 800);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        auto* preJoin = new CallPreJoinView;
        preJoin->setInputs({QStringLiteral("Couldn't start the call. Check your connection and try again."),
                            QStringLiteral("c-7f3a-19"), false, false, true});
        auto* outgoing = new CallOutgoingView;
        outgoing->setInputs({QStringLiteral("Ana Lima"), QString(), QString(), QStringLiteral("Ringing..."), true});
        auto* waiting = new CallWaitingView;
        waiting->setInputs({QStringLiteral("Mira Lind"), QString(), QString()});
        auto* outcome = new CallOutcomeView;
        outcome->setInputs({QStringLiteral("No answer"), QStringLiteral("Jo Berg"), QString(), QString(), true, false});
        grid->addWidget(preJoin, 0, 0);
        grid->addWidget(outgoing, 0, 1);
        grid->addWidget(waiting, 1, 0);
        grid->addWidget(outcome, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        painter.fillRect(rect(), tokens.ink(8));
        for (QWidget* child : findChildren<CallPlaceholderView*>(Qt::FindDirectChildrenOnly))
            painter.fillRect(child->geometry(), tokens.colors.surfaceDetail);
    }
};

} // namespace

std::unique_ptr<QWidget> createCallPlaceholderGallery()
{
    return std::make_unique<CallPlaceholderGallery>();
}

} // namespace tolvik
