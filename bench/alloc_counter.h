#pragma once

#include <atomic>

namespace bench {
/// Heap allocations made through operator new since the program started.
extern std::atomic<long long> g_allocations;
}
