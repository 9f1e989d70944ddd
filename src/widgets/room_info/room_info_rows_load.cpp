#include "widgets/room_info/room_info_rows_load.h"

#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace tolvik {

namespace {

QCoro::Task<void> roomInfoRowsRead(std::shared_ptr<const RoomInfoRowsLoad::Reader> reader, QString key,
                                   std::function<void(std::optional<RoomInfoRowsLoad::Rows>)> done)
{
    std::optional<RoomInfoRowsLoad::Rows> answer;
    try {
        answer = co_await (*reader)(std::move(key));
    } catch (const std::exception&) {
        answer.reset();
    }
    done(std::move(answer));
}

} // namespace

void RoomInfoRowsLoad::start(QObject* owner, std::shared_ptr<const Reader> reader, QString key,
                             std::function<void(Rows)> take, std::function<void()> render, const char* what)
{
    const int generation = ++_generation;
    _loading = true;
    render();
    // This object lives in its owner: the guard covers both.
    QPointer<QObject> alive(owner);
    auto done = [this, alive, generation, take = std::move(take),
                 render = std::move(render)](std::optional<Rows> answer) {
        if (!alive || _generation != generation)
            return;
        _loading = false;
        _failed = !answer.has_value();
        if (answer)
            take(std::move(*answer));
        render();
    };
    spawn(roomInfoRowsRead(std::move(reader), std::move(key), std::move(done)), what);
}

} // namespace tolvik
