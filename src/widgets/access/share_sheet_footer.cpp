#include "widgets/access/share_sheet_footer.h"

#include "models/sharing/system_share.h"
#include "utils/async/spawn.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kFooterLinkGlyph = 0xE102;
constexpr char32_t kFooterCheckGlyph = 0xE06C;
constexpr char32_t kFooterShareGlyph = 0xE155;

} // namespace

ShareSheetFooter::ShareSheetFooter(ShareSheetFooterConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("share-sheet-footer"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(8);
    _copyButton = new AppButton(QStringLiteral("Copy link"), this);
    _copyButton->setObjectName(QStringLiteral("share_sheet_copy_link"));
    _copyButton->setVariant(AppButtonVariant::secondary);
    _copyButton->setSize(AppButtonSize::md);
    _copyButton->setFullWidth(true);
    connect(_copyButton, &AppInteraction::tapped, this, [this] {
        if (_config.url)
            spawn(copy(*_config.url), "copy link");
    });
    row->addWidget(_copyButton, 1);
    _shareButton = new AppButton(QString(), this);
    _shareButton->setObjectName(QStringLiteral("share_sheet_share_link"));
    _shareButton->setVariant(AppButtonVariant::secondary);
    _shareButton->setSize(AppButtonSize::icon);
    _shareButton->setIcon(kFooterShareGlyph);
    _shareButton->setTooltip(QStringLiteral("Share link"));
    _shareButton->setAccessibleName(QStringLiteral("Share link"));
    connect(_shareButton, &AppInteraction::tapped, this, [this] {
        if (_config.url)
            spawn(share(*_config.url), "share link");
    });
    row->addWidget(_shareButton, 0);
    refresh();
}

ShareSheetFooter::~ShareSheetFooter()
{
    _copiedTimer.cancel();
}

void ShareSheetFooter::setUrl(std::optional<QString> url)
{
    _config.url = std::move(url);
    refresh();
}

QString ShareSheetFooter::sharedText(const QString& title, const QString& url)
{
    return title + QLatin1Char('\n') + url;
}

void ShareSheetFooter::refresh()
{
    const bool known = _config.url.has_value();
    _copyButton->setLabel(_copied ? QStringLiteral("Copied!") : QStringLiteral("Copy link"));
    _copyButton->setIcon(_copied ? kFooterCheckGlyph : kFooterLinkGlyph);
    _copyButton->setInteractionEnabled(known);
    _shareButton->setLoading(_sharing);
    _shareButton->setInteractionEnabled(known);
}

QCoro::Task<void> ShareSheetFooter::copy(QString url)
{
    copyTextToClipboard(url); // a refusal is not shown
    _copied = true;
    _copiedTimer.cancel();
    QPointer<ShareSheetFooter> self = this;
    _copiedTimer = Scheduler::instance().singleShot(kCopiedMs, [self] {
        if (!self)
            return;
        self->_copied = false;
        self->refresh();
    });
    refresh();
    co_return;
}

QCoro::Task<void> ShareSheetFooter::share(QString url)
{
    std::optional<QRect> anchor;
    if (testAttribute(Qt::WA_WState_Created) && isVisible())
        anchor = QRect(mapToGlobal(QPoint(0, 0)), size());
    _sharing = true;
    refresh();
    QPointer<ShareSheetFooter> self = this;
    // Without a share sheet (this desktop has none) the link is copied.
    bool opened = _config.share != nullptr;
    try {
        if (opened)
            co_await _config.share->shareText(sharedText(_config.title, url), anchor);
    } catch (...) {
        opened = false; // no share sheet here: copy instead
    }
    if (!self)
        co_return;
    if (!opened)
        co_await self->copy(url);
    if (!self)
        co_return;
    self->_sharing = false;
    self->refresh();
}

} // namespace tolvik
