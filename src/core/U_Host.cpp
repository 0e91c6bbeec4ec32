// The host bridge's default: a host that reads, shows and plays nothing.
#include "core/U_Host.h"

#include "core/U_RunState.h"

namespace {
THost NullHost;
}

THost* Host = &NullHost;

void SetHost(THost* host) { Host = host ? host : &NullHost; }

bool THost::PictureDueSoon() { return !FastMode.load(std::memory_order_relaxed); }

bool THost::PictureDue() { return !FastMode.load(std::memory_order_relaxed); }
