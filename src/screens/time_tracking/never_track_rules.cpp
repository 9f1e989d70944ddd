#include "screens/time_tracking/never_track_rules.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/installed_apps_provider.h"
#include "screens/assistant_home/wendo_avatar.h"
#include "screens/time_tracking/time_form_parts.h"
#include "screens/time_tracking/tracker_rule_row.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kNeverTrackListMaxHeight = 336;
constexpr char32_t kNeverTrackChevronDown = 0xE06D;
constexpr char32_t kNeverTrackChevronUp = 0xE070;

QFont neverTrackHeadingFont()
{
    QFont font = AppleTypography::bodyStyle().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

// The emphasised heading of a card.
ThemedLabel* neverTrackHeading(const QString& text)
{
    auto* label = new ThemedLabel(text, neverTrackHeadingFont, [] { return currentTokens().color(ColorRole::TextPrimary); });
    label->setObjectName(QStringLiteral("never-track-heading"));
    return label;
}

// The muted caption.
ThemedLabel* neverTrackMuted(const QString& text)
{
    auto* label = new ThemedLabel(text, [] { return AppleTypography::captionStyle().toFont(); },
                                  [] { return currentTokens().color(ColorRole::TextSecondary); });
    label->setWordWrap(true);
    return label;
}

// A card with a faint fill, a hairline border and a large corner radius; its children in a column.
FormFrame* neverTrackCard()
{
    auto* card = new FormFrame;
    card->setCardLook();
    return card;
}

// The collapsible card's header: pressable, says whether it is expanded.
class NeverTrackHeader : public QWidget
{
public:
    NeverTrackHeader(std::function<void()> onToggle, QWidget* parent = nullptr)
        : QWidget(parent), _onToggle(std::move(onToggle))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    void setExpanded(bool expanded)
    {
        _expanded = expanded;
        setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        update();
    }
    bool isExpanded() const { return _expanded; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        const bool strong = underMouse() || _pressed;
        const QRectF box(width() - 24, (height() - 16) / 2.0, 16, 16);
        paintAppGlyph(painter, box, _expanded ? kNeverTrackChevronUp : kNeverTrackChevronDown, 16,
                      strong ? tokens.ink(80) : tokens.ink(40));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        _pressed = event->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool inside = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        update();
        if (inside && _onToggle)
            _onToggle();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && _onToggle) {
            _onToggle();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    std::function<void()> _onToggle;
    bool _expanded = false;
    bool _pressed = false;
};

TrackerRuleRowFields neverTrackRowFields(const NeverTrackRow& row)
{
    TrackerRuleRowFields fields;
    fields.title = row.title;
    fields.subtitle = row.subtitle;
    fields.warning = row.warning;
    fields.appName = row.appName;
    fields.note = row.note;
    fields.level = row.level;
    fields.hasLevelHandler = row.level.has_value();
    fields.hasRemoveHandler = row.removable;
    fields.automatic = row.automatic && row.kind != NeverTrackRowKind::arc;
    return fields;
}

} // namespace

class NeverTrackRules::RowDelegate final : public KeyedListDelegate
{
public:
    RowDelegate(NeverTrackRules& editor, Section section) : _editor(editor), _section(section) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new TrackerRuleRow(parent);
        KeyedList* list = _editor.list(_section);
        QPointer<KeyedList> guard(list);
        NeverTrackRules* editor = &_editor;
        const Section section = _section;
        QObject::connect(row, &TrackerRuleRow::levelChosen, row, [editor, section, guard, row](TrackerLevel level) {
            if (guard)
                editor->chooseLevel(section, guard->keyForRow(row), level);
        });
        QObject::connect(row, &TrackerRuleRow::removeRequested, row, [editor, section, guard, row] {
            if (guard)
                editor->removeRow(section, guard->keyForRow(row));
        });
        return row;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        auto* row = static_cast<TrackerRuleRow*>(widget);
        if (const NeverTrackRow* shown = _editor.rowFor(_section, key))
            row->setFields(neverTrackRowFields(*shown));
        KeyedList* list = _editor.list(_section);
        row->setHairline(list && list->indexOf(key) > 0);
    }

    int estimateHeight(const QString&, int) const override { return 48; }

private:
    NeverTrackRules& _editor;
    Section _section;
};

NeverTrackRules::NeverTrackRules(NeverTrackRulesOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("never-track-rules"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("never-track-content"));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (QWidget* item : _options.header)
        column->addWidget(item);
    if (_options.collapsible) {
        column->addWidget(buildAskRow());
        column->addSpacing(4);
    }
    column->addWidget(buildLegend());
    column->addWidget(buildApps());
    column->addWidget(buildSites());
    column->addWidget(buildBrowsers());
    auto* repos = neverTrackCard();
    repos->setObjectName(QStringLiteral("never-track-repos"));
    repos->column()->addWidget(neverTrackHeading(QStringLiteral("Personal repositories")));
    _reposColumn = new QVBoxLayout;
    _reposColumn->setSpacing(0);
    repos->column()->addLayout(_reposColumn);
    _reposCard = repos;
    column->addWidget(repos);

    if (_options.collapsible) {
        auto* card = neverTrackCard();
        card->setObjectName(QStringLiteral("never-track-card"));
        card->column()->addWidget(buildCollapsibleHeader());
        card->column()->addWidget(_content);
        outer->addWidget(card);
        _content->setVisible(false);
    } else {
        outer->addWidget(_content);
    }
    refresh();
}

NeverTrackRules::~NeverTrackRules() = default;

QWidget* NeverTrackRules::buildCollapsibleHeader()
{
    auto* header = new NeverTrackHeader([this] { setOpen(!_open); });
    header->setObjectName(QStringLiteral("never-track-header"));
    header->setAccessibleName(QStringLiteral("Never track"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 32, 0);
    column->setSpacing(2);
    auto* heading = neverTrackHeading(QStringLiteral("Never track"));
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(heading);
    _summary = neverTrackMuted(QString());
    _summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(_summary);
    _chevron = header;
    header->setExpanded(false);
    return header;
}

QWidget* NeverTrackRules::buildAskRow()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("never-track-ask"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new WendoAvatarFace(WendoSkin::defaultSkin().stageFor(EvolutionStage::baby), 20), 0, Qt::AlignVCenter);
    _askButton = new AppButton(QStringLiteral("Ask Wendo"));
    _askButton->setObjectName(QStringLiteral("never-track-ask-wendo"));
    _askButton->setVariant(AppButtonVariant::outline);
    _askButton->setSize(AppButtonSize::sm);
    connect(_askButton, &AppInteraction::tapped, this, &NeverTrackRules::askWendo);
    line->addWidget(_askButton, 0, Qt::AlignVCenter);
    _askLine = neverTrackMuted(QStringLiteral("Wendo sets every app and site you have not set yourself."));
    _askLine->setObjectName(QStringLiteral("never-track-ask-result"));
    line->addWidget(_askLine, 1);
    return row;
}

QWidget* NeverTrackRules::buildLegend()
{
    auto* card = neverTrackCard();
    card->setObjectName(QStringLiteral("never-track-legend"));
    if (_options.title)
        card->column()->addWidget(neverTrackHeading(*_options.title));
    if (_options.lead)
        card->column()->addWidget(neverTrackMuted(*_options.lead));
    auto* legend = new WrapRow(14);
    for (const auto& [level, description] :
         {std::pair{TrackerLevel::track, "counts time with details"},
          std::pair{TrackerLevel::hide, "counts time under the name only"},
          std::pair{TrackerLevel::never, "nothing leaves this computer, time not counted"}}) {
        auto* entry = new QWidget;
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        const TrackerLevel shown = level;
        auto* name = new ThemedLabel(
            never_track::levelLabel(level),
            [] {
                QFont font = AppleTypography::captionStyle().toFont();
                font.setWeight(QFont::DemiBold);
                return font;
            },
            [shown] { return trackerLevelColor(shown).value_or(currentTokens().color(ColorRole::TextPrimary)); });
        line->addWidget(name);
        ThemedLabel* text = neverTrackMuted(QString::fromLatin1(description));
        text->setWordWrap(false);
        line->addWidget(text);
        entry->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        legend->add(entry);
    }
    legend->holdWrappedHeight(20);
    card->column()->addWidget(legend);
    return card;
}

QWidget* NeverTrackRules::buildListSection(Section section, QVBoxLayout* into)
{
    auto* list = new KeyedList;
    list->setObjectName(QStringLiteral("never-track-list"));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lists[size_t(section)] = list;
    list->setDelegate(std::make_unique<RowDelegate>(*this, section));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows stand on the card's own fill.
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    list->setFixedHeight(0);
    connect(list, &KeyedList::contentHeightChanged, list, [list](qint64 height) {
        // A scroll bar only where the rows pass the cap, so it never narrows rows that fit.
        list->setVerticalScrollBarPolicy(height > kNeverTrackListMaxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setFixedHeight(int(std::min<qint64>(height, kNeverTrackListMaxHeight)));
    });
    into->addWidget(list);
    auto* showAll = new AppButton;
    showAll->setObjectName(QStringLiteral("never-track-show-all"));
    showAll->setVariant(AppButtonVariant::outline);
    showAll->setSize(AppButtonSize::sm);
    connect(showAll, &AppInteraction::tapped, this, [this, section] { expand(section); });
    _showAll[size_t(section)] = showAll;
    into->addWidget(showAll, 0, Qt::AlignLeft);
    return list;
}

QWidget* NeverTrackRules::buildApps()
{
    auto* card = neverTrackCard();
    card->setObjectName(QStringLiteral("never-track-apps"));
    card->column()->addWidget(neverTrackHeading(QStringLiteral("Apps")));
    _installedLine = neverTrackMuted(QString());
    _installedLine->setObjectName(QStringLiteral("never-track-installed"));
    card->column()->addWidget(_installedLine);
    _search = new AppInput(AppInputVariant::compact);
    _search->setObjectName(QStringLiteral("never-track-search"));
    _search->setHintText(QStringLiteral("Search"));
    connect(_search, &AppInput::textChanged, this, [this] { refreshApps(false); });
    card->column()->addWidget(_search);
    buildListSection(Section::apps, card->column());
    _noMatch = neverTrackMuted(QStringLiteral("No installed app matches."));
    _noMatch->setObjectName(QStringLiteral("never-track-no-match"));
    card->column()->addWidget(_noMatch);
    return card;
}

QWidget* NeverTrackRules::buildSites()
{
    auto* card = neverTrackCard();
    card->setObjectName(QStringLiteral("never-track-sites"));
    card->column()->addWidget(neverTrackHeading(QStringLiteral("Sites")));
    card->column()->addWidget(
        neverTrackMuted(QStringLiteral("A domain covers its subdomains. Add a path for one account on a shared site.")));
    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    _site = new AppInput(AppInputVariant::compact);
    _site->setObjectName(QStringLiteral("never-track-site"));
    _site->setHintText(QStringLiteral("Domain or path"));
    if (QWidget* editor = _site->editor())
        editor->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    connect(_site, &AppInput::submitted, this, [this](const QString& text) { addSite(text); });
    entry->addWidget(_site, 1);
    _addSite = new AppButton(QStringLiteral("Add"));
    _addSite->setObjectName(QStringLiteral("never-track-add-site"));
    _addSite->setVariant(AppButtonVariant::outline);
    _addSite->setSize(AppButtonSize::sm);
    _addSite->setIcon(glyphs::kPlus);
    connect(_addSite, &AppInteraction::tapped, this, [this] { addSite(_site->text()); });
    entry->addWidget(_addSite, 0, Qt::AlignVCenter);
    card->column()->addLayout(entry);
    _siteErrorLine = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                                     [] { return currentTokens().colors.destructive; });
    _siteErrorLine->setObjectName(QStringLiteral("never-track-site-error"));
    card->column()->addWidget(_siteErrorLine);
    buildListSection(Section::sites, card->column());
    _recentLine = neverTrackMuted(QStringLiteral("Recently visited · kept on this computer only"));
    _recentLine->setObjectName(QStringLiteral("never-track-recent"));
    card->column()->addWidget(_recentLine);
    _recentHolder = new QVBoxLayout;
    _recentHolder->setContentsMargins(0, 0, 0, 0);
    card->column()->addLayout(_recentHolder);
    return card;
}

QWidget* NeverTrackRules::buildBrowsers()
{
    auto* card = neverTrackCard();
    card->setObjectName(QStringLiteral("never-track-browsers"));
    card->column()->addWidget(neverTrackHeading(QStringLiteral("Browsers")));
    card->column()->addWidget(neverTrackMuted(QStringLiteral(
        "Private windows are never tracked where they can be told apart. Profiles we can tell apart get their own setting.")));
    buildListSection(Section::browsers, card->column());
    return card;
}

void NeverTrackRules::setRules(const TrackerRules& rules)
{
    _rules = rules;
    refresh();
}

void NeverTrackRules::setInstalledApps(std::vector<TrackerInstalledApp> apps)
{
    _installed = offeredInstalledApps(std::move(apps));
    refresh();
}

void NeverTrackRules::setComputer(NeverTrackComputer computer)
{
    _computer = std::move(computer);
    refresh();
}

const NeverTrackRow* NeverTrackRules::rowFor(Section section, const QString& key) const
{
    for (const NeverTrackRow& row : _rows[size_t(section)])
        if (row.key == key)
            return &row;
    return nullptr;
}

QStringList NeverTrackRules::listedKeys(Section section) const
{
    QStringList keys;
    const KeyedList* list = _lists[size_t(section)];
    for (int i = 0; list && i < list->count(); ++i)
        keys.append(list->keyAt(i));
    return keys;
}

QWidget* NeverTrackRules::installedLine() const
{
    return _installedLine;
}

QWidget* NeverTrackRules::noMatchLine() const
{
    return _noMatch;
}

QList<QWidget*> NeverTrackRules::recentButtons() const
{
    QList<QWidget*> buttons;
    for (const QPointer<AppButton>& button : _recentButtons)
        if (button)
            buttons.append(button);
    return buttons;
}

QString NeverTrackRules::summaryText() const
{
    return _summary ? _summary->text() : QString();
}

void NeverTrackRules::refreshApps(bool rebind)
{
    const QString query = _search->text();
    _rows[size_t(Section::apps)] = never_track::appRows(_rules, _installed, _computer, query);
    const bool haveInstalled = !_installed.empty();
    _installedLine->setVisible(haveInstalled);
    _installedLine->setText(QStringLiteral("Installed · %1 apps").arg(_installed.size()));
    _search->setVisible(haveInstalled);
    _noMatch->setVisible(!never_track::key(query).isEmpty() && _rows[size_t(Section::apps)].empty());
    refreshList(Section::apps, rebind);
}

void NeverTrackRules::refresh()
{
    refreshApps(true);
    _rows[size_t(Section::sites)] = never_track::siteRows(_rules);
    _rows[size_t(Section::browsers)] = never_track::browserRows(_rules, _installed, _computer);
    _repoRows = never_track::repoRows(_rules);
    _offered = never_track::offeredDomains(_rules, _computer);

    _siteErrorLine->setVisible(_siteError.has_value());
    _siteErrorLine->setText(_siteError.value_or(QString()));
    _site->setInvalid(_siteError.has_value());
    for (Section section : {Section::sites, Section::browsers})
        refreshList(section, true);
    refreshRecent();
    refreshRepos();
    if (_summary)
        _summary->setText(_rules.summary());
}

void NeverTrackRules::refreshList(Section section, bool rebind)
{
    const std::vector<NeverTrackRow>& rows = _rows[size_t(section)];
    const bool all = _expanded.count(section) > 0;
    QStringList keys;
    const size_t shown = all ? rows.size() : std::min<size_t>(rows.size(), never_track::kShortList);
    keys.reserve(qsizetype(shown));
    for (size_t i = 0; i < shown; ++i)
        keys.append(rows[i].key);
    KeyedList* list = _lists[size_t(section)];
    list->setKeys(keys);
    // A row's key names its rule, so only a change of the rules changes what a kept row shows.
    if (rebind) {
        list->keysChanged(list->liveKeys());
    } else {
        for (const QString& live : list->liveKeys())
            if (auto* row = qobject_cast<TrackerRuleRow*>(list->rowForKey(live)))
                row->setHairline(list->indexOf(live) > 0);
    }
    list->setVisible(!keys.isEmpty());
    AppButton* showAll = _showAll[size_t(section)];
    showAll->setVisible(!all && rows.size() > size_t(never_track::kShortList));
    showAll->setLabel(QStringLiteral("Show all %1").arg(rows.size()));
}

void NeverTrackRules::refreshRecent()
{
    _recentLine->setVisible(!_offered.isEmpty());
    QStringList shown;
    for (const QPointer<AppButton>& button : _recentButtons)
        if (button)
            shown.append(button->label());
    if (_recentRow && shown == _offered) {
        _recentRow->setVisible(!_offered.isEmpty());
        return;
    }
    // The row keeps its children by pointer, so a new list gets a new row.
    if (_recentRow) {
        _recentRow->hide();
        _recentRow->deleteLater();
    }
    _recentButtons.clear();
    _recentRow = new WrapRow(6);
    _recentHolder->addWidget(_recentRow);
    for (const QString& domain : _offered) {
        auto* button = new AppButton(domain);
        button->setObjectName(QStringLiteral("never-track-recent-domain"));
        button->setVariant(AppButtonVariant::outline);
        button->setSize(AppButtonSize::xs);
        button->setIcon(glyphs::kPlus);
        connect(button, &AppInteraction::tapped, this, [this, domain] { addSite(domain); });
        _recentRow->add(button);
        _recentButtons.append(button);
    }
    _recentRow->relayout();
    _recentRow->setVisible(!_offered.isEmpty());
}

void NeverTrackRules::refreshRepos()
{
    _reposCard->setVisible(!_repoRows.empty());
    while (QLayoutItem* item = _reposColumn->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (size_t i = 0; i < _repoRows.size(); ++i) {
        const NeverTrackRow row = _repoRows[i];
        auto* shown = new TrackerRuleRow;
        shown->setFields(neverTrackRowFields(row));
        shown->setHairline(i > 0);
        connect(shown, &TrackerRuleRow::removeRequested, this, [this, row] { emitChange(never_track::remove(_rules, row)); });
        _reposColumn->addWidget(shown);
        shown->show();
    }
}

void NeverTrackRules::emitChange(const TrackerRules& rules)
{
    Q_EMIT changed(rules);
}

void NeverTrackRules::addSite(const QString& text)
{
    const std::optional<TrackerRules> added = never_track::addSite(_rules, text);
    if (!added) {
        _siteError = never_track::siteError();
        refresh();
        return;
    }
    _siteError.reset();
    _site->setText(QString());
    refresh();
    emitChange(*added);
}

void NeverTrackRules::chooseLevel(Section section, const QString& key, TrackerLevel level)
{
    if (const NeverTrackRow* row = rowFor(section, key); row && row->level)
        emitChange(never_track::chooseLevel(_rules, *row, level, _computer));
}

void NeverTrackRules::removeRow(Section section, const QString& key)
{
    if (const NeverTrackRow* row = rowFor(section, key); row && row->removable)
        emitChange(never_track::remove(_rules, *row));
}

void NeverTrackRules::expand(Section section)
{
    if (!_expanded.insert(section).second)
        return;
    refreshList(section, false);
}

void NeverTrackRules::setOpen(bool open)
{
    if (!_options.collapsible || _open == open)
        return;
    _open = open;
    _content->setVisible(open);
    if (auto* header = static_cast<NeverTrackHeader*>(_chevron)) {
        header->setExpanded(open);
        QAccessible::State changedState;
        changedState.expanded = true;
        QAccessibleStateChangeEvent event(header, changedState);
        QAccessible::updateAccessibility(&event);
    }
}

void NeverTrackRules::askWendo()
{
    if (!_options.collapsible || _asking)
        return;
    _asking = true;
    _askResult.reset();
    _askButton->setLoading(true);
    _askButton->setInteractionEnabled(false);
    _askLine->setText(QStringLiteral("Wendo sets every app and site you have not set yourself."));
    Q_EMIT askWendoRequested(_installed);
}

void NeverTrackRules::finishAsking(const std::optional<TrackerWendoAnswer>& counts)
{
    if (!_asking)
        return;
    _asking = false;
    _askResult = never_track::askResultSentence(counts);
    _askButton->setLoading(false);
    _askButton->setInteractionEnabled(true);
    _askLine->setText(*_askResult);
}

void bindNeverTrackAskWendo(NeverTrackRules& editor, std::function<DesktopTrackerNotifier*()> tracker)
{
    QObject::connect(&editor, &NeverTrackRules::askWendoRequested, &editor,
                     [shown = QPointer<NeverTrackRules>(&editor), tracker](const std::vector<TrackerInstalledApp>& apps) {
                         DesktopTrackerNotifier* notifier = tracker ? tracker() : nullptr;
                         if (!notifier) {
                             shown->finishAsking(std::nullopt);
                             return;
                         }
                         spawn([](QPointer<NeverTrackRules> shown, QCoro::Task<std::optional<TrackerWendoAnswer>> asking)
                                   -> QCoro::Task<void> {
                             std::optional<TrackerWendoAnswer> answer;
                             try {
                                 answer = co_await std::move(asking);
                             } catch (const std::exception&) {
                                 answer.reset(); // out of reach, as the editor says
                             }
                             if (shown)
                                 shown->finishAsking(answer);
                         }(shown, notifier->askWendo(apps)),
                               "never-track ask");
                     });
}

} // namespace tolvik
