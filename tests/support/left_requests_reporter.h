#pragma once

namespace tolvik::test {

// After each test, names the test that left HTTP requests in flight (once per set of requests):
// one that never ends holds every later fixture that waits for requests to settle.
void reportLeftRequests();

} // namespace tolvik::test
