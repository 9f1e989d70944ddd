#include "support/fakes/hand_gateway_connection.h"

namespace tolvik::test {

HandGatewayConnection::~HandGatewayConnection() = default;

} // namespace tolvik::test
