#include "screens/update/update_required_screen.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label_checklist.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

struct UpdateRequiredScreen::Private
{
    OpenUpdate openUpdate;
    CheckAgain checkAgain;
    std::optional<QString> updateUrl;
    bool opening = false;
    bool checking = false;
    bool failed = false;
    QLabel* title = nullptr;
    QLabel* body = nullptr;
    QLabel* caption = nullptr;
    AppButton* updateButton = nullptr;
    AppButton* checkButton = nullptr;
};

namespace {

// Named after this file: spawned work runs in a coroutine of its own.
[[nodiscard]] QCoro::Task<void> updateRequiredRunOpen(QPointer<UpdateRequiredScreen> screen,
                                                      UpdateRequiredScreen::OpenUpdate open, std::optional<QString> url,
                                                      std::function<void(bool)> done)
{
    bool opened = false;
    try {
        auto opening = open(std::move(url));
        opened = co_await std::move(opening);
    } catch (...) {
        opened = false;
    }
    if (screen)
        done(opened);
}

[[nodiscard]]
QCoro::Task<void> updateRequiredRunCheck(QPointer<UpdateRequiredScreen> screen, UpdateRequiredScreen::CheckAgain check,
                                         std::function<void()> done)
{
    try {
        auto checking = check();
        co_await std::move(checking);
    } catch (...) {
        logCaughtFailure(logCategory("client_update"), "checking for the update again");
    }
    if (screen)
        done();
}

QLabel* updateRequiredLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

UpdateRequiredScreen::UpdateRequiredScreen(OpenUpdate openUpdate, CheckAgain checkAgain, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("updateRequiredScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _d->openUpdate = std::move(openUpdate);
    _d->checkAgain = std::move(checkAgain);

    // Scrolls when the window is too short for the page.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    auto* centre = new QVBoxLayout(page);
    centre->addStretch(1);
    auto* column = new QWidget(page);
    // 380 points wide at most; wrapped text then knows its height.
    column->setFixedWidth(380);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new BrandMark(72, std::nullopt, column), 0, Qt::AlignHCenter);
    _d->title = updateRequiredLabel(QStringLiteral("updateRequiredTitle"), QStringLiteral("Update required"), column);
    _d->body = updateRequiredLabel(
        QStringLiteral("updateRequiredBody"),
        QStringLiteral("This version of Tolvik is no longer supported. Install the latest version to keep going. "
                       "Your drafts and unsent messages are kept."),
        column);
    _d->updateButton = new AppButton(QStringLiteral("Update now"), column);
    _d->updateButton->setObjectName(QStringLiteral("updateNowButton"));
    _d->updateButton->setFullWidth(true);
    connect(_d->updateButton, &AppInteraction::tapped, this, [this] { pressUpdate(); });
    _d->caption = updateRequiredLabel(QStringLiteral("updateFailedCaption"),
                                      QStringLiteral("Choose Check for Updates… in the Tolvik menu."), column);
    _d->checkButton = new AppButton(QStringLiteral("I have updated, check again"), column);
    _d->checkButton->setObjectName(QStringLiteral("checkAgainButton"));
    _d->checkButton->setVariant(AppButtonVariant::ghost);
    connect(_d->checkButton, &AppInteraction::tapped, this, [this] { pressCheck(); });
    layout->addWidget(_d->title);
    layout->addWidget(_d->body);
    layout->addSpacing(8);
    layout->addWidget(_d->updateButton);
    layout->addWidget(_d->caption);
    layout->addWidget(_d->checkButton, 0, Qt::AlignHCenter);
    centre->addWidget(column, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addWidget(scroll);

    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { refresh(); });
    refresh();
}

UpdateRequiredScreen::~UpdateRequiredScreen() = default;

void UpdateRequiredScreen::setUpdateUrl(std::optional<QString> updateUrl)
{
    _d->updateUrl = std::move(updateUrl);
}

bool UpdateRequiredScreen::isOpening() const
{
    return _d->opening;
}

bool UpdateRequiredScreen::isChecking() const
{
    return _d->checking;
}

bool UpdateRequiredScreen::hasFailed() const
{
    return _d->failed;
}

void UpdateRequiredScreen::pressUpdate()
{
    if (_d->opening || !_d->openUpdate)
        return;
    _d->opening = true;
    _d->failed = false;
    refresh();
    QPointer<UpdateRequiredScreen> self(this);
    spawn(updateRequiredRunOpen(self, _d->openUpdate, _d->updateUrl,
                                [self](bool opened) {
                                    self->_d->opening = false;
                                    self->_d->failed = !opened;
                                    self->refresh();
                                }),
          "open update");
}

void UpdateRequiredScreen::pressCheck()
{
    if (_d->checking || !_d->checkAgain)
        return;
    _d->checking = true;
    refresh();
    QPointer<UpdateRequiredScreen> self(this);
    spawn(updateRequiredRunCheck(self, _d->checkAgain,
                                 [self] {
                                     self->_d->checking = false;
                                     self->refresh();
                                 }),
          "check for update");
}

void UpdateRequiredScreen::refresh()
{
    const AppTokens& tokens = currentTokens();
    _d->title->setFont(AppleTypography::headingStyle().toFont());
    _d->body->setFont(AppleTypography::bodyStyle().toFont());
    _d->caption->setFont(AppleTypography::captionStyle().toFont());
    QPalette labelPalette = _d->title->palette();
    labelPalette.setColor(QPalette::WindowText, tokens.colors.label);
    _d->title->setPalette(labelPalette);
    labelPalette.setColor(QPalette::WindowText, tokens.colors.secondaryLabel);
    _d->body->setPalette(labelPalette);
    labelPalette.setColor(QPalette::WindowText, tokens.colors.destructive);
    _d->caption->setPalette(labelPalette);
    _d->caption->setVisible(_d->failed);
    // Wrapped text keeps the height it needs at the column's width.
    for (QLabel* label : {_d->title, _d->body, _d->caption})
        label->setMinimumHeight(label->heightForWidth(380));
    _d->updateButton->setLoading(_d->opening);
    _d->updateButton->setEnabled(!_d->opening);
    _d->checkButton->setLoading(_d->checking);
    _d->checkButton->setEnabled(!_d->checking);
    update();
}

void UpdateRequiredScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
