#include "services/http/http_transport_notifier.h"

#include "moc_http_transport_notifier.cpp"
