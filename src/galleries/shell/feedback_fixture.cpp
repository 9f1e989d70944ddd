#include "galleries/shell/feedback_fixture.h"

#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/shell/feedback_dialog.h"
#include "widgets/panels/panel_route.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>

namespace tolvik {

FeedbackFixture::FeedbackFixture(bool narrow, bool withScreenshot, QWidget* parent)
    : QWidget(parent), _withScreenshot(withScreenshot)
{
    setObjectName(QStringLiteral("feedbackFixture"));
    resize(narrow ? 390 : 1024, narrow ? 820 : 760);
    new SnackBarHost(new OverlayHost(this));
}

void FeedbackFixture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    // Nobody signed in: the fixture never sends.
    showFeedbackDialog(this, bugReportSendWith([] { return std::optional<QString>(); }), QStringLiteral("tasks/board"));
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(this);
    auto* dialog = routes.isEmpty() ? nullptr : routes.last()->findChild<FeedbackDialog*>();
    if (!dialog)
        return;
    if (!_withScreenshot) {
        dialog->descriptionField()->setPlainText(QStringLiteral("Board"));
        return;
    }
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 400);
    gradient.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
    gradient.setColorAt(1, QColor(0xa8, 0x55, 0xf7));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    const QString path = _dir.filePath(QStringLiteral("board-after-drag.png"));
    image.save(path, "PNG");
    dialog->setFileChooser([path](QWidget*) { return path; });
    dialog->pickScreenshot();
}

void FeedbackFixture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
