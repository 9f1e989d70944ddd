#include "widgets/embeds/embed_people_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"
#include "widgets/embeds/embed_person_row.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

// One person and the line under it; bound again when recycled.
class PersonSlot : public QWidget
{
public:
    explicit PersonSlot(QWidget* parent) : QWidget(parent)
    {
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(12, 8, 12, 8);
    }

    void bind(const EmbedEndUser& person)
    {
        delete _row;
        _row = new EmbedPersonRow(person, this);
        _column->addWidget(_row);
    }

    EmbedPersonRow* row() const { return _row; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), currentTokens().color(ColorRole::Border));
    }

private:
    QVBoxLayout* _column;
    EmbedPersonRow* _row = nullptr;
};

class PeopleDelegate final : public KeyedListDelegate
{
public:
    explicit PeopleDelegate(const EmbedPeopleListView& view) : _view(view) {}

    QWidget* createRow(const QString&, QWidget* parent) override { return new PersonSlot(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        for (const EmbedEndUser& person : _view.people) {
            if (person.actorId == key) {
                static_cast<PersonSlot*>(row)->bind(person);
                row->setObjectName(QStringLiteral("embed-person-") + key);
                return;
            }
        }
    }
    int estimateHeight(const QString&, int) const override { return 56; }

private:
    const EmbedPeopleListView& _view;
};

// The rounded, bordered box around the rows.
class Bordered : public QWidget
{
public:
    explicit Bordered(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
    }
};

} // namespace

EmbedPeopleList::EmbedPeopleList(QString embedId, QWidget* parent) : QWidget(parent), _embedId(std::move(embedId))
{
    setObjectName(QStringLiteral("embed-people-") + _embedId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _spinner = new AppSpinner(AppSpinnerSize::md, this);
    column->addWidget(_spinner, 0, Qt::AlignLeft);
    _empty = new SettingsFieldNote(QStringLiteral("No one yet."), false, this);
    column->addWidget(_empty);

    _box = new Bordered(this);
    // People's names and companies stay out of analytics recordings.
    _box->setProperty(CopyField::kAnalyticsMaskProperty, true);
    auto* boxColumn = new QVBoxLayout(_box);
    boxColumn->setContentsMargins(1, 1, 1, 1);
    _list = new KeyedList(_box);
    _list->setObjectName(QStringLiteral("embed-people-rows"));
    _list->setDelegate(std::make_unique<PeopleDelegate>(_view));
    _list->setFrameShape(QFrame::NoFrame);
    boxColumn->addWidget(_list);
    column->addWidget(_box);
    connect(_list, &KeyedList::contentHeightChanged, this, [this] { fitHeight(); });

    _errorRow = new QWidget(this);
    auto* errorLine = new QHBoxLayout(_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(8);
    _error = new SettingsFieldNote(QString(), true, _errorRow);
    _error->setWordWrap(true);
    errorLine->addWidget(_error, 1);
    _retry = new AppButton(QStringLiteral("Retry"), _errorRow);
    _retry->setVariant(AppButtonVariant::outline);
    _retry->setSize(AppButtonSize::sm);
    connect(_retry, &AppButton::tapped, this, &EmbedPeopleList::retryRequested);
    errorLine->addWidget(_retry);
    column->addWidget(_errorRow);

    _more = new AppButton(QStringLiteral("Load more"), this);
    _more->setVariant(AppButtonVariant::ghost);
    _more->setSize(AppButtonSize::sm);
    connect(_more, &AppButton::tapped, this, &EmbedPeopleList::loadMoreRequested);
    column->addWidget(_more, 0, Qt::AlignLeft);
    refresh();
}

EmbedPeopleList::~EmbedPeopleList() = default;

void EmbedPeopleList::setView(EmbedPeopleListView view)
{
    const QList<EmbedEndUser> before = _view.people;
    _view = std::move(view);
    QStringList keys;
    keys.reserve(_view.people.size());
    QStringList changed;
    for (qsizetype i = 0; i < _view.people.size(); ++i) {
        const EmbedEndUser& person = _view.people[i];
        keys.append(person.actorId);
        // A person whose record changed is bound again.
        for (const EmbedEndUser& old : before) {
            if (old.actorId == person.actorId) {
                if (!(old == person))
                    changed.append(person.actorId);
                break;
            }
        }
    }
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    refresh();
}

void EmbedPeopleList::refresh()
{
    const bool failed = _view.error.has_value();
    _spinner->setVisible(!_view.loaded && !failed);
    _empty->setVisible(_view.loaded && !failed && _view.people.isEmpty());
    _box->setVisible(!_view.people.isEmpty());
    _errorRow->setVisible(failed);
    if (failed)
        _error->setText(QStringLiteral("Couldn't load people. ") + *_view.error);
    _retry->setLoading(_view.loading);
    _more->setVisible(_view.hasMore && !failed);
    _more->setLoading(_view.loading);
    fitHeight();
}

void EmbedPeopleList::fitHeight()
{
    const qint64 content = _list->contentHeight();
    _list->setFixedHeight(int(std::min<qint64>(content, kMaxHeight)));
}

} // namespace tolvik
