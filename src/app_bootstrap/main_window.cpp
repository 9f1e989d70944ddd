#include "app_bootstrap/main_window.h"

#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {
namespace {

// The ground of the window with the product name in the middle.
class MainWindowBackdrop final : public QWidget
{
public:
    explicit MainWindowBackdrop(std::function<void()> onPainted, QWidget* parent)
        : QWidget(parent), _onPainted(std::move(onPainted))
    {
        setObjectName(QStringLiteral("welcomeBackdrop"));
        setAccessibleName(QStringLiteral("Tolvik"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        {
            QPainter painter(this);
            painter.fillRect(rect(), tokens.colors.systemBackground);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(tokens.titleFont);
            painter.setPen(tokens.colors.label);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Tolvik"));
        }
        if (_onPainted)
            std::exchange(_onPainted, nullptr)();
    }

private:
    std::function<void()> _onPainted;
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tolvik"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* backdrop = new MainWindowBackdrop([this] { contentPainted(); }, this);
    layout->addWidget(backdrop);

    // Last, so it stacks above the content.
    _overlays = new OverlayHost(this);
    _snackBars = new SnackBarHost(_overlays);

    connect(&ThemeController::instance(), &ThemeController::changed, backdrop, qOverload<>(&QWidget::update));
}

MainWindow::~MainWindow() = default;

void MainWindow::contentPainted()
{
    if (_painted)
        return;
    _painted = true;
    Q_EMIT firstFramePainted();
}

} // namespace tolvik

#include "moc_main_window.cpp"
