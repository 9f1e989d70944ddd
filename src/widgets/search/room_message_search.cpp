#include "widgets/search/room_message_search.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/search/app_sidebar_search_row.h"
#include "widgets/search/message_snippet_row.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace room_search_detail {

// As high as its rows, up to the list's cap.
class SnippetScroll : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {240, std::min(content, RoomMessageSearch::kListMaxHeight)};
    }
};

} // namespace room_search_detail

RoomMessageSearch::RoomMessageSearch(QString roomId, std::function<void(const QString&)> onJump,
                                     std::function<void()> onClose, SearchMessages search, QWidget* parent)
    : QWidget(parent), _roomId(std::move(roomId)), _onJump(std::move(onJump)), _onClose(std::move(onClose)),
      _search(std::move(search)), _field(new AppSearchField(AppSearchFieldVariant::sidebar)),
      _spinner(new AppSpinner(AppSpinnerSize::xs)), _listBlock(new QWidget),
      _scroll(new room_search_detail::SnippetScroll), _emptyBlock(new QWidget)
{
    setObjectName(QStringLiteral("room_search_") + _roomId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _field->setHintText(QStringLiteral("Search messages..."));
    _field->setSemanticLabel(QStringLiteral("Search messages"));
    _field->setAutofocus(true);
    _field->setValue(_query);
    _field->setTrailing(_spinner);
    _spinner->hide();
    column->addWidget(new AppSidebarSearchRow(_field));

    auto* listColumn = new QVBoxLayout(_listBlock);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(new AppSeparator());
    _scroll->setObjectName(QStringLiteral("room-search-results"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setMaximumHeight(kListMaxHeight);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    _listColumn = new QVBoxLayout(list);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(0);
    _listColumn->addStretch(1);
    _scroll->setWidget(list);
    listColumn->addWidget(_scroll);
    column->addWidget(_listBlock);

    auto* emptyColumn = new QVBoxLayout(_emptyBlock);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(0);
    emptyColumn->addWidget(new AppSeparator());
    auto* none = new QLabel(QStringLiteral("No messages found"));
    none->setObjectName(QStringLiteral("room-search-empty"));
    none->setTextFormat(Qt::PlainText);
    none->setContentsMargins(16, 12, 16, 12);
    none->setFont(AppleTypography::role(400, 13).toFont());
    QPalette p = none->palette();
    p.setColor(QPalette::WindowText, currentTokens().colors.secondaryLabel);
    none->setPalette(p);
    emptyColumn->addWidget(none);
    column->addWidget(_emptyBlock);

    connect(_field, &AppSearchField::changed, this, [this](const QString& text) { onChanged(text); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    render();
}

RoomMessageSearch::~RoomMessageSearch()
{
    _debounce.cancel();
}

bool RoomMessageSearch::showsNoMessages() const
{
    return !_query.trimmed().isEmpty() && !_loading && _results.isEmpty();
}

void RoomMessageSearch::showForPreview(const QString& query, QList<ChatMessage> results)
{
    _debounce.cancel();
    ++_requestNumber;
    _query = query;
    _field->setValue(query);
    _results = std::move(results);
    _loading = false;
    render();
}

void RoomMessageSearch::onChanged(const QString& text)
{
    _debounce.cancel();
    const int number = ++_requestNumber;
    _query = text;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        _results.clear();
        _loading = false;
        render();
        return;
    }
    render();
    QPointer<RoomMessageSearch> self(this);
    _debounce = Scheduler::instance().singleShot(kDebounceMs, [self, number, trimmed] {
        if (self)
            self->ask(number, trimmed);
    });
}

void RoomMessageSearch::ask(int number, QString query)
{
    _loading = true;
    render();
    QPointer<RoomMessageSearch> self(this);
    auto run = [](QPointer<RoomMessageSearch> self, SearchMessages search, QString roomId, QString query,
                  int number) -> QCoro::Task<void> {
        QList<ChatMessage> found;
        try {
            if (search)
                found = co_await search(std::move(roomId), std::move(query), kLimit);
        } catch (...) {
            found.clear();
        }
        if (!self || self->_requestNumber != number)
            co_return;
        self->_results = found.mid(0, kLimit);
        self->_loading = false;
        self->render();
    };
    spawn(run(self, _search, _roomId, std::move(query), number), "room message search");
}

void RoomMessageSearch::render()
{
    _spinner->setVisible(_loading);
    // Rebuild the rows only when the messages changed.
    bool same = _rows.size() == _results.size();
    for (int i = 0; same && i < _rows.size(); ++i)
        same = _rows.at(i)->message().id == _results.at(i).id;
    if (!same) {
        for (MessageSnippetRow* row : std::as_const(_rows))
            delete row;
        _rows.clear();
        for (const ChatMessage& message : std::as_const(_results)) {
            const QString id = message.id;
            auto* row = new MessageSnippetRow(message);
            connect(row, &MessageSnippetRow::tapped, this, [this, id] { jumpTo(id); });
            _listColumn->insertWidget(_listColumn->count() - 1, row);
            _rows.append(row);
        }
    }
    _listBlock->setVisible(!_results.isEmpty());
    _emptyBlock->setVisible(showsNoMessages());
    updateGeometry();
}

void RoomMessageSearch::jumpTo(const QString& messageId)
{
    // Either action may remove the bar: keep copies.
    const auto jump = _onJump;
    const auto close = _onClose;
    if (jump)
        jump(messageId);
    if (close)
        close();
}

void RoomMessageSearch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
