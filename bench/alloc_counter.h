#pragma once

#include <atomic>

namespace bench {
/// Heap calls (malloc, calloc, realloc, aligned allocations, every form of operator new) of
/// the whole program since it started, the libraries' own included.
extern std::atomic<long long> g_allocations;
}
