#pragma once
// Running work on a thread with a large stack. The OpenCL compiler of a CPU
// device runs inside our process and recurses once per level of nesting in
// the program's text; a program that passes the translator's limits may still
// need more stack than a thread gets by default.

#include <cstddef>
#include <functional>

// Stack of the threads that run_with_large_stack starts. Only touched pages take
// memory.
constexpr size_t large_stack_size = size_t(256) << 20;

// Runs `work` on a new thread with a stack of large_stack_size bytes and waits
// for it to finish. An exception thrown by `work` is rethrown here; a thread
// that cannot be started throws std::runtime_error.
void run_with_large_stack(const std::function<void()>& work);
