#pragma once

#include <string>

// SANE's network backend always dials port 6566, so each network test takes an address of
// its own on the loopback net (127.0.0.0/8) instead of a port.
constexpr int kSanePort = 6566;

// A socket bound to SANE's port on a loopback address no other socket holds; -1 on failure.
// `address` receives that address.
int BindLoopbackSanePort(std::string& address);
