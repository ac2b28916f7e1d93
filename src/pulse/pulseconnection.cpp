/*
 * Wraps a PulseAudio context and the main loop that drives it, and releases streams and
 * operations. connect sets one deadline that its own wait and later runUntil calls share; after
 * opening, the holder drives the loop with the iterate calls. cancel reaches a waiting runUntil
 * through an atomic flag and a wakeup.
 */
#include "pulse/pulseconnection.h"

namespace aurevant {

void closePulseContext(pa_context* context)
{
    // Detached first, because disconnecting changes the state and would call back into an owner
    // that may be half destroyed.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

void closePulseStream(pa_stream* stream)
{
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream, nullptr, nullptr);
    // Only a stream that is being created or is ready can be disconnected; one that failed or was
    // not connected is just released.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

void cancelPulseOperation(pa_operation* operation)
{
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

PulseConnection::PulseConnection() : m_mainloop(pa_mainloop_new())
{ }

// Members are destroyed in reverse order of declaration, so the context is closed while its main
// loop still exists.
PulseConnection::~PulseConnection() = default;

void PulseConnection::connect(const std::string& server, const char* clientName)
{
    // Set here and not in runUntil: if connecting takes 2000 ms, the waits that follow have 3000
    // ms left between them.
    m_openingDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpeningTimeoutMs);
    m_context.reset(pa_context_new(api(), clientName));
    if (!m_context)
        throw PulseError("pa_context_new failed", PA_ERR_INTERNAL);
    // Never start a server of our own: a missing server is reported, not papered over.
    if (pa_context_connect(
            m_context.get(), server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw PulseError(pa_strerror(error()), error());
    const bool ready = runUntil([this] { return pa_context_get_state(m_context.get()) == PA_CONTEXT_READY; });
    if (!ready) {
        // runUntil only answers false, so the cause is worked out here, with a connection failure
        // put before a cancellation.
        const int code = failed() ? error() : m_cancelled.load() ? PA_ERR_KILLED : PA_ERR_TIMEOUT;
        throw PulseError(pa_strerror(code), code);
    }
}

bool PulseConnection::runUntil(const std::function<bool()>& done)
{
    using Clock = std::chrono::steady_clock;
    // The condition is tested first, so one already met gives true even after the deadline or a
    // cancel.
    while (!done()) {
        if (failed() || m_cancelled.load(std::memory_order_acquire))
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(m_openingDeadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // The time left is in microseconds, at most 5000000, which fits an int.
        if (pa_mainloop_prepare(m_mainloop.get(), static_cast<int>(left)) < 0 ||
            pa_mainloop_poll(m_mainloop.get()) < 0 || pa_mainloop_dispatch(m_mainloop.get()) < 0)
            return false;
    }
    return true;
}

bool PulseConnection::iterate()
{
    return pa_mainloop_iterate(m_mainloop.get(), 1, nullptr) >= 0;
}

int PulseConnection::iterateWithoutWaiting()
{
    return pa_mainloop_iterate(m_mainloop.get(), 0, nullptr);
}

void PulseConnection::wakeup()
{
    pa_mainloop_wakeup(m_mainloop.get());
}

void PulseConnection::cancel()
{
    // The flag is set before the wakeup; otherwise the woken loop could find it unset and go back
    // to waiting.
    m_cancelled.store(true, std::memory_order_release);
    wakeup();
}

bool PulseConnection::failed() const
{
    if (!m_context)
        return true;
    const pa_context_state_t state = pa_context_get_state(m_context.get());
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

int PulseConnection::error() const
{
    const int code = m_context ? pa_context_errno(m_context.get()) : PA_ERR_INTERNAL;
    return code ? code : PA_ERR_UNKNOWN;
}

} // namespace aurevant
