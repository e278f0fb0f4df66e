#include "platform/standin_log.h"

#include <atomic>
#include <mutex>

static std::mutex s_lock;
static std::vector<std::string> s_calls;
// Checked before taking the lock, since most runs never open a log.
static std::atomic<bool> s_open{false};

void standin_log_begin() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_calls.clear();
    s_open = true;
}

void standin_log_end() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_open = false;
}

std::vector<std::string> standin_log_calls() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_calls;
}

void standin_note(const char* call) {
    if (!s_open.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_open) s_calls.emplace_back(call ? call : "");
}

void service_note(const char* call) {
    standin_note(call);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void standin_log_reset_state() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_calls = {};
    s_open = false;
}
