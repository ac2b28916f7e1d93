#pragma once

#include "base/chandle.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace aurevant {

// A failure of the sound server that the caller reports; code is a PA_ERR_* value.
class PulseError : public std::runtime_error {
public:
    PulseError(const std::string& what, int code) : std::runtime_error(what), m_code(code) { }
    int code() const { return m_code; }

private:
    int m_code;
};

void closePulseContext(pa_context* context);
void closePulseStream(pa_stream* stream);
void cancelPulseOperation(pa_operation* operation);

using PulseStreamHandle = CHandle<pa_stream, closePulseStream>;
using PulseOperationHandle = CHandle<pa_operation, cancelPulseOperation>;

// One connection to the sound server with the main loop that serves it. The loop is driven by
// whoever holds the connection: runUntil on the opening thread, then iterate on a thread of its own.
// Used by one thread at a time, except cancel and wakeup.
class PulseConnection {
public:
    // Connecting and every runUntil after it share this much time: a server that accepts the
    // connection and then does not answer holds the opening thread no longer than this.
    static constexpr int kOpeningTimeoutMs = 5000;

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to `server` (empty: the default server) without spawning one, and starts the
    // opening time. Throws PulseError.
    void connect(const std::string& server, const char* clientName);
    // Runs the loop until `done` answers true. False when the opening time is over, the
    // connection failed or the wait was cancelled.
    bool runUntil(const std::function<bool()>& done);
    // One blocking pass of the loop; false when the loop failed or was woken to quit.
    bool iterate();
    // Dispatches what is due without waiting: how many sources were dispatched, negative on failure.
    int iterateWithoutWaiting();
    // Wakes a blocking iterate; safe from any thread.
    void wakeup();
    // Ends a runUntil at once, and every later one; safe from any thread. For closing, so that it
    // never waits on a server that does not answer.
    void cancel();

    bool failed() const;
    // The last error of the connection as a PA_ERR_* code, never 0 after a failure.
    int error() const;

    pa_context* context() const { return m_context.get(); }
    pa_mainloop_api* api() const { return pa_mainloop_get_api(m_mainloop.get()); }

private:
    CHandle<pa_mainloop, pa_mainloop_free> m_mainloop;
    CHandle<pa_context, closePulseContext> m_context;
    std::chrono::steady_clock::time_point m_openingDeadline;
    std::atomic<bool> m_cancelled{false};
};

} // namespace aurevant
