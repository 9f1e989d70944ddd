#include "screens/shell/sync_status_banner.h"

#include "core/theme/theme_controller.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/sync/connection_notice.h"
#include "widgets/common/shown_once_placed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tolvik {

SyncStatusBanner::SyncStatusBanner(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("syncStatusBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("syncStatusBannerText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    // On a narrow window the sentence wraps instead of widening the strip past the window.
    _label->setWordWrap(true);
    _label->setMinimumWidth(0);
    row->addWidget(_label);
    listen(_state.read(connectionNoticeProvider), this, [this](const ConnectionNoticeState&) { render(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { render(); });
    render();
}

QString SyncStatusBanner::text() const
{
    return isVisibleTo(parentWidget()) ? _label->text() : QString();
}

void SyncStatusBanner::render()
{
    const ConnectionNotice notice = _state.read(connectionNoticeProvider).state().notice();
    const QString text = connectionNoticeText(notice);
    const AppTokens& tokens = currentTokens();
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    _label->setPalette(palette);
    _label->setFont(tokens.bodyFont);
    _label->setText(text);
    // Always set explicitly: a strip never hidden by hand would show as soon
    // as its parent does, text or not. On an offline start it is shown before
    // it is placed, and must not come up as a window of its own meanwhile.
    const bool show = !text.isEmpty();
    if (!_shown || *_shown != show) {
        _shown = show;
        setShownOncePlaced(*this, show);
        Q_EMIT shownChanged();
    }
    update();
}

void SyncStatusBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.accentGray);
}

} // namespace tolvik

#include "moc_sync_status_banner.cpp"
