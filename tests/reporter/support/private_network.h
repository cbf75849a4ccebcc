#pragma once

namespace rudevudid::testing {

// Moves the calling process into a network namespace of its own whose only interface is the
// loopback, brought up: whatever the code under test gets wrong, nothing it sends leaves the
// machine, and the servers a test starts on 127.0.0.1 are reachable. Processes started
// afterwards inherit the namespace. Must run before any other thread is started.
//
// A test program linked with the object library rudevudid_private_network calls it before
// main; a process that cannot make the namespace (neither root nor allowed user namespaces)
// ends with a message instead of running its tests on the open network.
void EnterPrivateNetwork();

}  // namespace rudevudid::testing
