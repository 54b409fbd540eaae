/*
 * Runs a callable on a new pthread with a chosen stack size and waits for it. The callable and any
 * exception it throws pass between the threads through a StackWork record on the caller's stack,
 * and the caller joins the thread before reading that record back. A caught exception is rethrown
 * on the calling thread.
 */
#include "engine/large_stack.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

struct StackWork {
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* run_stack_work(void* argument) {
    StackWork& stack_work = *static_cast<StackWork*>(argument);
    try {
        (*stack_work.work)();
    } catch (...) {
        stack_work.error = std::current_exception();
    }
    return nullptr;
}

[[noreturn]] void throw_pthread_error(const char* call, int code) {
    throw std::runtime_error(std::string(call) + " failed: " + std::strerror(code));
}

}  // namespace

// std::thread cannot choose its stack size, so the thread is a plain pthread.
void run_with_large_stack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    int rc = pthread_attr_init(&attributes);
    if (rc != 0) throw_pthread_error("pthread_attr_init", rc);
    const char* call = "pthread_attr_setstacksize";
    rc = pthread_attr_setstacksize(&attributes, large_stack_size);
    StackWork stack_work{&work, nullptr};
    pthread_t thread;
    if (rc == 0) {
        call = "pthread_create";
        rc = pthread_create(&thread, &attributes, run_stack_work, &stack_work);
    }
    // The attributes are destroyed before rc is checked, so they are released whether setting the
    // size or creating the thread failed; `call` names the step that failed.
    pthread_attr_destroy(&attributes);
    if (rc != 0) throw_pthread_error(call, rc);
    rc = pthread_join(thread, nullptr);
    if (rc != 0) throw_pthread_error("pthread_join", rc);
    if (stack_work.error) std::rethrow_exception(stack_work.error);
}
