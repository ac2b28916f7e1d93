#include "capture/blockhandover.h"

#include <QMetaObject>

struct BlockHandOver::Shared {
    std::mutex mutex;
    std::condition_variable answered;
    Target target;
    std::vector<std::int16_t> block = std::vector<std::int16_t>(kBlockBytes / 2);
    std::uint64_t posted = 0; // sequence number of the block last posted
    std::uint64_t done = 0; // sequence number of the block last returned from the target
    bool cancelled = false;
};

BlockHandOver::BlockHandOver() : m_receiver(std::make_unique<QObject>()), m_shared(std::make_shared<Shared>())
{ }

BlockHandOver::~BlockHandOver()
{
    cancel();
}

void BlockHandOver::setTarget(Target target)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->target = std::move(target);
}

void BlockHandOver::reset()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->cancelled = false;
    // A block still queued from an earlier thread must not reach the target.
    m_shared->done = ++m_shared->posted;
}

void BlockHandOver::cancel()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->cancelled = true;
    }
    m_shared->answered.notify_all();
}

std::int16_t* BlockHandOver::buffer()
{
    return m_shared->block.data();
}

bool BlockHandOver::deliver(int size)
{
    std::shared_ptr<Shared> shared = m_shared;
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->cancelled)
            return false;
        sequence = ++shared->posted;
    }
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [shared, sequence, size] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->cancelled || shared->posted != sequence)
                    return;
            }
            // The lock is not held while the target runs: it may open message boxes whose event
            // loops serve other calls, and cancel() must stay possible from there.
            // The target only changes on this thread while no capture thread runs.
            if (shared->target)
                shared->target(shared->block.data(), size);
            {
                std::lock_guard lock(shared->mutex);
                shared->done = sequence;
            }
            shared->answered.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(shared->mutex);
    shared->answered.wait(lock, [&] { return shared->cancelled || shared->done == sequence; });
    return !shared->cancelled;
}

bool BlockHandOver::deliveryWaiting() const
{
    std::lock_guard lock(m_shared->mutex);
    return !m_shared->cancelled && m_shared->posted != m_shared->done;
}

void BlockHandOver::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(m_receiver.get(), std::move(call), Qt::QueuedConnection);
}
