#include "screens/goals/goals_section_page.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/goals/goals_nav.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_tag.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kGoalsSectionWide = 768;
const QString kGoalsFeature = QStringLiteral("goals");

} // namespace

GoalsSectionPage::GoalsSectionPage(StateContainer& state, const GoalsNavigation& navigation,
                                   GoalsSectionPageConfig config, QWidget* parent)
    : QWidget(parent), _state(&state)
{
    setObjectName(QStringLiteral("goals-section-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("goals-section-header"));
    header->setFixedHeight(PanelHeader::kHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    _title = new QLabel(config.title);
    _title->setObjectName(QStringLiteral("goals-section-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(panelTitleFont());
    QPalette titleInk = _title->palette();
    titleInk.setColor(QPalette::WindowText, panelTitleColor());
    _title->setPalette(titleInk);
    row->addWidget(_title);
    _caption = new QLabel(config.caption);
    _caption->setObjectName(QStringLiteral("goals-section-caption"));
    _caption->setTextFormat(Qt::PlainText);
    _caption->setFont(AppleTypography::captionStyle().toFont());
    QPalette captionInk = _caption->palette();
    captionInk.setColor(QPalette::WindowText, currentTokens().ink(40));
    _caption->setPalette(captionInk);
    row->addWidget(_caption);
    _alpha = new AlphaTag(true);
    _alpha->setObjectName(QStringLiteral("goals-alpha-tag"));
    _alpha->hide();
    row->addWidget(_alpha);
    row->addStretch(1);
    for (QWidget* action : config.actions)
        row->addWidget(action);
    _filters = new GoalsFiltersButton(state, navigation);
    row->addWidget(_filters);
    column->addWidget(header);

    _body = config.body ? config.body : new QWidget;
    column->addWidget(_body, 1);

    // After the first frame: the section's feature, then today (and every midnight after).
    QPointer<GoalsSectionPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_state)
            return;
        NavigationNotifier& navigationState = self->_state->read(navigationProvider);
        if (navigationState.state().activeFeature != kGoalsFeature)
            navigationState.setActiveFeature(kGoalsFeature);
        self->rereadToday();
    });
}

GoalsSectionPage::~GoalsSectionPage()
{
    _midnight.cancel();
}

void GoalsSectionPage::setTitle(const QString& title, const QString& caption)
{
    _title->setText(title);
    _caption->setText(caption);
}

QString GoalsSectionPage::title() const
{
    return _title->text();
}

QString GoalsSectionPage::caption() const
{
    return _caption->text();
}

bool GoalsSectionPage::showsAlphaTag() const
{
    return !_alpha->isHidden();
}

Instant GoalsSectionPage::nextLocalMidnight(Instant now)
{
    const QTimeZone zone = localTimeZone();
    const QDate tomorrow = toDateTime(now, zone).date().addDays(1);
    QDateTime midnight(tomorrow, QTime(0, 0), zone);
    // A zone whose clocks skip midnight starts that day at the first valid moment.
    if (!midnight.isValid())
        midnight = QDateTime(tomorrow, QTime(1, 0), zone);
    return instantFromDateTime(midnight).value_or(now.plusMillis(24 * 3600 * 1000LL));
}

void GoalsSectionPage::rereadToday()
{
    if (!_state)
        return;
    _state->invalidate(goalsTodayProvider);
    const Instant now = windowClock(*_state).now();
    const qint64 delay = std::max<qint64>(1, nextLocalMidnight(now).millisSince(now));
    _midnight.cancel();
    QPointer<GoalsSectionPage> self(this);
    _midnight = windowScheduler(*_state).singleShot(delay, [self] {
        if (self)
            self->rereadToday();
    });
}

void GoalsSectionPage::refreshAlphaTag()
{
    const QWidget* top = window();
    const bool narrow = (top ? top->width() : width()) < kGoalsSectionWide;
    bool alpha = false;
    if (narrow && _state)
        alpha = _state->read(isAlphaFeatureProvider(kGoalsFeature)).state();
    _alpha->setVisible(alpha);
}

void GoalsSectionPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshAlphaTag();
}

void GoalsSectionPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    refreshAlphaTag();
}

bool GoalsSectionPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        refreshAlphaTag();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
