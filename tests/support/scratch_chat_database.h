#pragma once

#include "database/chat/chat_database_helper.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>

namespace tolvik::test {

// A chat database of its own in a temporary folder, for a service under test that needs one
// (never the process's: a test must not share rows with the next one). Closed before the folder goes.
class ScratchChatDatabase
{
public:
    ScratchChatDatabase() : _database([file = _dir.filePath(QStringLiteral("chat.db"))] { return file; }) {}
    ~ScratchChatDatabase() { test::waitForTask(_database.close()); }
    ScratchChatDatabase(const ScratchChatDatabase&) = delete;
    ScratchChatDatabase& operator=(const ScratchChatDatabase&) = delete;

    ChatDatabaseHelper& operator*() { return _database; }
    ChatDatabaseHelper* operator->() { return &_database; }
    ChatDatabaseHelper* get() { return &_database; }

private:
    QTemporaryDir _dir;
    ChatDatabaseHelper _database;
};

} // namespace tolvik::test
