// A network of a test's own, for tests that broadcast: the test process
// (and every child it starts meanwhile) moves into a new network namespace
// holding loopback and two virtual interfaces joined to each other (with
// 10.77.0.1 and 10.77.0.2 and a default route), so that a broadcast never
// leaves it. Making one needs root (CI runs the tests as root); where it
// cannot be made, the test skips. The process returns to the machine's
// network on destruction, after its children have ended.
//
// A loopback-only network is the machine of a container or an offline
// laptop: loopback and nothing else, no route for a broadcast.
#pragma once

#include <string>

class PrivateNetwork {
 public:
  enum Kind { kWithVirtualInterfaces, kLoopbackOnly };
  explicit PrivateNetwork(Kind kind = kWithVirtualInterfaces);
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;
  // Empty once the network is up; otherwise why it is not.
  const std::string& failure() const { return failure_; }

 private:
  int original_ = -1;
  std::string failure_;
};

// The address the announcing side's broadcasts come from.
constexpr char kPrivateNetworkAddress[] = "10.77.0.1";

#define SKIP_WITHOUT_PRIVATE_NETWORK(network)                                                   \
  if (!(network).failure().empty())                                                            \
  GTEST_SKIP() << "needs a network namespace of its own for broadcasts (run as root): "       \
               << (network).failure()
