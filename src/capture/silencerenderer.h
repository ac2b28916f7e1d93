#pragma once

#include "pulse/pulseconnection.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace aurevant {

// Plays zeros into one sink so that the sink never suspends and its monitor keeps delivering
// while nothing else plays. Owns its own server connection and thread; every failure is silent
// (capture then only gets audio while something plays). Started and stopped from the UI thread.
class SilenceRenderer {
public:
    SilenceRenderer(std::string server, QString sinkName);
    ~SilenceRenderer();
    SilenceRenderer(const SilenceRenderer&) = delete;
    SilenceRenderer& operator=(const SilenceRenderer&) = delete;

    void start();
    // Any thread. Relaxed, the server is given more silence at a time and asks for it less often;
    // the monitor then hands out audio in larger pieces, which suits a relaxed capture.
    void setRelaxed(bool relaxed);
    void requestTermination();
    void wait();

private:
    static void streamWrite(pa_stream* stream, std::size_t bytes, void* user);

    void execute();
    bool open();
    pa_buffer_attr bufferAttributes() const;

    std::string m_server;
    QString m_sinkName;
    // Created before the thread starts so that a termination request can always wake it.
    std::unique_ptr<PulseConnection> m_connection;
    PulseStreamHandle m_stream;
    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_relaxed{false};
    std::atomic<bool> m_bufferChanged{false};
};

} // namespace aurevant
