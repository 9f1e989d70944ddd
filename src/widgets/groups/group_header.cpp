#include "widgets/groups/group_header.h"

#include "core/team/team_routes.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/group_standing.h"
#include "models/teams/ordered_groups.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTimer>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcGroupHeader, "tolvik.groups.header")

constexpr char32_t kGroupHeaderChevronGlyph = 0xE06F; // chevron-right
constexpr char32_t kGroupHeaderChatGlyph = 0xE116;    // message-circle

// One link of the path: 12-point text at ink 40.
class GroupPathLink final : public ThemedLabel
{
public:
    GroupPathLink(const QString& text, std::function<void()> onTap, QWidget* parent)
        : ThemedLabel(
              text, [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
              [] { return currentTokens().ink(40); }, parent),
          _onTap(std::move(onTap))
    {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QList<PickerOption> groupHeaderKinds()
{
    PickerOption function;
    function.id = QStringLiteral("function");
    function.displayName = QStringLiteral("Function");
    function.description = QStringLiteral("A part of the company, such as Sales; goals are set for it");
    PickerOption product;
    product.id = QStringLiteral("product");
    product.displayName = QStringLiteral("Product");
    product.description = QStringLiteral("Something the company makes; goals are set for it");
    PickerOption other;
    other.id = QStringLiteral("other");
    other.displayName = QStringLiteral("Other");
    other.description = QStringLiteral("Any other group; goals are not set for it");
    return {function, product, other};
}

// An absent description and no purpose are equal; an empty description and no purpose are not.
bool groupHeaderSamePurpose(const std::optional<QString>& stored, const std::optional<QString>& typed)
{
    return stored == typed;
}

} // namespace

GroupHeader::GroupHeader(GroupHeaderInputs inputs, GroupHeaderWrites writes, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _writes(std::move(writes))
{
    setObjectName(QStringLiteral("group-tile-") + _inputs.group.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _path = new QWidget(this);
    _path->setObjectName(QStringLiteral("group-path"));
    _path->setAccessibleName(QStringLiteral("Where this group sits"));
    new SectionFlowLayout(_path, 4);
    column->addWidget(_path);

    auto* body = new QWidget(this);
    _outer = new QBoxLayout(QBoxLayout::LeftToRight, body);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(8);
    auto* main = new QWidget(body);
    _top = new QHBoxLayout(main);
    _top->setContentsMargins(0, 0, 0, 0);
    _top->setSpacing(12);
    _avatar = new InitialAvatar(InitialAvatarConfig{48, _inputs.group.name, {}, {}, _inputs.group.avatarUrl.value_or(QString()), false}, main);
    _top->addWidget(_avatar, 0, Qt::AlignTop);
    _column = new QVBoxLayout;
    _column->setSpacing(0);

    _name = new AppInput(AppInputVariant::inline_, 1, main);
    _name->setObjectName(QStringLiteral("group-name"));
    _name->setHintText(QStringLiteral("New group"));
    _name->setTextStyle(AppleTypography::headingStyle()
                            .withWeight(AppleTypography::semibold())
                            .withColor(currentTokens().ink(90)));
    _name->setReadOnly(!_inputs.mayManage);
    _name->setText(_inputs.group.name);
    _column->addWidget(_name);

    _purpose = new AppInput(AppInputVariant::inline_, 12, main);
    _purpose->setObjectName(QStringLiteral("group-purpose"));
    _purpose->setGrowsWithText(true);
    _purpose->setHintText(_inputs.mayManage ? QStringLiteral("What is this group for?") : QStringLiteral("No purpose yet"));
    _purpose->setTextStyle(AppleTypography::bodyStyle().withColor(currentTokens().ink(50)));
    _purpose->setReadOnly(!_inputs.mayManage);
    _purpose->setText(_inputs.group.description.value_or(QString()));
    _column->addWidget(_purpose);
    _column->addSpacing(4);

    _pills = new QWidget(main);
    new SectionFlowLayout(_pills, 4);
    _kind = new OptionPicker(_pills);
    _kind->setObjectName(QStringLiteral("group-kind"));
    _kind->setOptions(groupHeaderKinds());
    _kind->setSemanticLabel(QStringLiteral("Kind"));
    _kind->setPlaceholder(PickerPlaceholder{QStringLiteral("Other"), 0});
    _kind->setPlacement(MenuSide::bottom, MenuAlign::start);
    _kind->setMenuWidth(224);
    _kind->setReadOnly(!_inputs.mayManage);
    _kind->setOnChanged([this](const QVariant& value) { changeKind(value.toString()); });
    _column->addWidget(_pills);
    _top->addLayout(_column, 1);
    _outer->addWidget(main, 1);

    _actions = new QWidget(body);
    auto* actionRow = new QHBoxLayout(_actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    _openChat = new AppButton(QStringLiteral("Open chat"), _actions);
    _openChat->setObjectName(QStringLiteral("group-open-chat"));
    _openChat->setIcon(kGroupHeaderChatGlyph);
    _openChat->setSize(AppButtonSize::sm);
    _openChat->setVariant(AppButtonVariant::primary);
    connect(_openChat, &AppInteraction::tapped, this, [this] {
        if (_inputs.group.chatRoomId)
            Q_EMIT openChat(*_inputs.group.chatRoomId);
    });
    actionRow->addWidget(_openChat);
    _outer->addWidget(_actions, 0, Qt::AlignTop);
    column->addWidget(body);

    connect(_name, &AppInput::focusChanged, this, [this](bool focused) {
        if (focused)
            return;
        if (_restoreNameOnLeave) {
            _restoreNameOnLeave = false;
            restoreName();
            return;
        }
        commitName();
    });
    connect(_name, &AppInput::submitted, this, [this] {
        if (_name->editor())
            _name->editor()->clearFocus();
    });
    connect(_purpose, &AppInput::textChanged, this, [this] {
        if (!_settingText)
            onPurposeChanged();
    });
    connect(_purpose, &AppInput::focusChanged, this, [this](bool focused) {
        if (focused)
            return;
        if (_restorePurposeOnLeave && !_purposePending) {
            _restorePurposeOnLeave = false;
            restorePurpose();
            return;
        }
        flushPurpose();
    });
    setInputs(_inputs);
}

GroupHeader::~GroupHeader()
{
    // The fields go with the header: their last focus change must not reach it.
    disconnect(_name, nullptr, this, nullptr);
    disconnect(_purpose, nullptr, this, nullptr);
    flushPurpose();
}

void GroupHeader::setInputs(GroupHeaderInputs inputs)
{
    QWidget* previousMenu = _menu;
    const bool sameGroup = inputs.group.id == _inputs.group.id;
    _inputs = std::move(inputs);
    (void)sameGroup;
    _settingText = true;
    if (!_name->hasFieldFocus() && _name->text() != _inputs.group.name)
        _name->setText(_inputs.group.name);
    if (_pendingKind && _inputs.group.groupKind == _pendingKind)
        _pendingKind.reset();
    if (!_purpose->hasFieldFocus() && !_purposePending) {
        const QString stored = _inputs.group.description.value_or(QString());
        if (_purpose->text() != stored)
            _purpose->setText(stored);
    }
    _settingText = false;
    _name->setReadOnly(!_inputs.mayManage);
    _purpose->setReadOnly(!_inputs.mayManage);
    _purpose->setHintText(_inputs.mayManage ? QStringLiteral("What is this group for?") : QStringLiteral("No purpose yet"));
    _kind->setReadOnly(!_inputs.mayManage);
    _kind->setValue(shownKind());
    _avatar->setConfig(InitialAvatarConfig{48, _inputs.group.name, {}, {}, _inputs.group.avatarUrl.value_or(QString()), false});
    _openChat->setVisible(_inputs.group.chatRoomId.has_value() && !_inputs.group.chatRoomId->isEmpty());
    if (_inputs.menu != previousMenu) {
        if (previousMenu)
            previousMenu->deleteLater();
        _menu = _inputs.menu;
        if (_menu) {
            _menu->setParent(_actions);
            static_cast<QHBoxLayout*>(_actions->layout())->addWidget(_menu);
            _menu->show();
        }
    }
    _inputs.menu = nullptr;
    buildPath();
    buildPills();
    placeActions();
}

QString GroupHeader::shownKind() const
{
    if (_pendingKind)
        return *_pendingKind;
    return _inputs.group.groupKind.value_or(QString());
}

void GroupHeader::buildPath()
{
    QLayout* line = _path->layout();
    while (QLayoutItem* item = line->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    auto* groups = new GroupPathLink(QStringLiteral("Groups"), [this] { Q_EMIT openLocation(QStringLiteral("/team/groups")); }, _path);
    groups->setObjectName(QStringLiteral("group-path-groups"));
    line->addWidget(groups);
    for (const GroupRef& ancestor : _inputs.ancestors) {
        auto* chevron = new ThemedLabel(
            QString::fromUcs4(&kGroupHeaderChevronGlyph, 1),
            [] { return AppleTypography::role(AppleTypography::regular(), 10).toFont(); },
            [] { return currentTokens().ink(30); }, _path);
        line->addWidget(chevron);
        const QString location = teamGroupRoute(ancestor.id);
        auto* link = new GroupPathLink(ancestor.name, [this, location] { Q_EMIT openLocation(location); }, _path);
        link->setObjectName(QStringLiteral("group-path-") + ancestor.id);
        line->addWidget(link);
    }
}

void GroupHeader::buildPills()
{
    QLayout* line = _pills->layout();
    for (int i = line->count() - 1; i >= 0; --i) {
        QLayoutItem* item = line->itemAt(i);
        if (item->widget() == _kind)
            continue;
        item = line->takeAt(i);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (line->indexOf(_kind) < 0)
        line->addWidget(_kind);
    const AppTokens& tokens = currentTokens();
    if (!_inputs.leadNames.isEmpty()) {
        auto* leads = TagPill::tinted(tokens.colors.mePrimary, QStringLiteral("Led by ") + listNames(_inputs.leadNames), {}, _pills);
        leads->setObjectName(QStringLiteral("group-leads"));
        line->addWidget(leads);
    }
    auto* count = new TagPill(groupPeopleLabel(_inputs.peopleCount), tokens.ink(60), tokens.ink(5), std::nullopt, {}, _pills);
    count->setObjectName(QStringLiteral("group-people-count"));
    line->addWidget(count);
    if (_inputs.guestCount > 0) {
        auto* guests = TagPill::tinted(tokens.colors.warning, groupGuestsLabel(_inputs.guestCount), {}, _pills);
        guests->setObjectName(QStringLiteral("group-guests"));
        line->addWidget(guests);
    }
}

void GroupHeader::placeActions()
{
    const bool any = _openChat->isVisibleTo(_actions) || _menu;
    _actions->setVisible(any);
    const bool wide = isDesktopWidth(this);
    _outer->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void GroupHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeActions();
    if (_selectedNew || !_inputs.mayManage || _inputs.group.name != QLatin1String("New group"))
        return;
    _selectedNew = true;
    QPointer<GroupHeader> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_name->editor())
            return;
        self->_name->editor()->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(self->_name->editor()))
            line->selectAll();
    });
}

void GroupHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeActions();
}

void GroupHeader::restoreName()
{
    _settingText = true;
    _name->setText(_inputs.group.name);
    _settingText = false;
}

void GroupHeader::restorePurpose()
{
    _settingText = true;
    _purpose->setText(_inputs.group.description.value_or(QString()));
    _settingText = false;
}

void GroupHeader::commitName()
{
    const QString name = _name->text().trimmed();
    if (name.isEmpty() || name == _inputs.group.name || !_inputs.mayManage) {
        restoreName();
        return;
    }
    if (!_writes.rename)
        return;
    saveField(_writes.rename(name), false);
}

void GroupHeader::onPurposeChanged()
{
    _purposeTimer.cancel();
    _purposePending = true;
    QPointer<GroupHeader> self(this);
    if (!_writes.scheduler)
        return;
    _purposeTimer = _writes.scheduler->singleShot(kPurposeQuietMs, [self] {
        if (self)
            self->flushPurpose();
    });
}

void GroupHeader::flushPurpose()
{
    if (!_purposePending)
        return;
    _purposePending = false;
    _purposeTimer.cancel();
    _purposeTimer = {};
    const QString trimmed = _purpose->text().trimmed();
    const std::optional<QString> purpose = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (groupHeaderSamePurpose(_inputs.group.description, purpose) || !_writes.setPurpose || !_inputs.mayManage)
        return;
    saveField(_writes.setPurpose(purpose), true);
}

void GroupHeader::saveField(QCoro::Task<bool> writing, bool purpose)
{
    QPointer<GroupHeader> self(this);
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    spawn(
        [](QPointer<GroupHeader> header, QPointer<SnackBarHost> bar, QCoro::Task<bool> saving,
           bool isPurpose) -> QCoro::Task<void> {
            const bool written = co_await std::move(saving);
            if (written)
                co_return;
            if (bar)
                bar->show(SnackBarRequest{isPurpose ? QStringLiteral("Couldn't save the purpose")
                                                    : QStringLiteral("Couldn't save the name"),
                                          {}, {}, 4000});
            if (!header)
                co_return;
            // The stored value comes back once the field is left.
            AppInput* field = isPurpose ? header->_purpose : header->_name;
            const bool busy = field->hasFieldFocus() || (isPurpose && header->_purposePending);
            if (busy)
                (isPurpose ? header->_restorePurposeOnLeave : header->_restoreNameOnLeave) = true;
            else if (isPurpose)
                header->restorePurpose();
            else
                header->restoreName();
        }(self, snacks, std::move(writing), purpose),
        "groups.header save");
}

void GroupHeader::changeKind(const QString& kind)
{
    if (kind == shownKind() || !_writes.setKind)
        return;
    const quint64 request = ++_kindRequests;
    _pendingKind = kind;
    _kind->setValue(kind);
    spawn(runKind(kind, request), "groups.header kind");
}

QCoro::Task<void> GroupHeader::runKind(QString kind, quint64 request)
{
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    QPointer<GroupHeader> self(this);
    bool written = false;
    try {
        written = co_await _writes.setKind(kind);
    } catch (...) {
        logCaughtFailure(lcGroupHeader(), "changing a group's kind");
    }
    if (self && request == self->_kindRequests) {
        if (!written || self->_inputs.group.groupKind == kind)
            self->_pendingKind.reset();
        self->_kind->setValue(self->shownKind());
    }
    if (!written && snacks)
        snacks->show(SnackBarRequest{QStringLiteral("Couldn't change what the group is"), {}, {}, 4000});
}

} // namespace tolvik
