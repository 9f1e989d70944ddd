#include "support/fakes/stub_notification_server.h"

#include "moc_stub_notification_server.cpp"
