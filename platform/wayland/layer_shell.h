// The generated layer-shell client header, usable from C++: the protocol
// names one argument "namespace", which is a C++ keyword.
#pragma once

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
