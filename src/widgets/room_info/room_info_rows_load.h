#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace tolvik {

// The one list read of a room information section: a newer read makes an
// older answer moot, and a failed read is told apart from an empty list (the
// section keeps its rows and offers a retry).
class RoomInfoRowsLoad
{
public:
    using Rows = std::vector<Json>;
    using Reader = std::function<QCoro::Task<Rows>(QString key)>;

    bool isLoading() const { return _loading; }
    bool failed() const { return _failed; }
    void clearFailure() { _failed = false; }

    // Reads `key` anew: `render` shows the loading state at once; once the
    // newest read settles, `take` gets its rows (not on failure) and `render`
    // runs again. Nothing runs once `owner` is gone.
    void start(QObject* owner, std::shared_ptr<const Reader> reader, QString key, std::function<void(Rows)> take,
               std::function<void()> render, const char* what);

private:
    bool _loading = true;
    bool _failed = false;
    int _generation = 0;
};

} // namespace tolvik
