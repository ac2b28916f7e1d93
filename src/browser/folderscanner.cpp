/*
 * Reads a folder's recordings on a worker thread and hands them over in batches through signals.
 * Each scan or cancel raises the generation number; the worker and its queued calls carry the
 * number they began with and give up once it is outdated. A new scan can therefore start while an
 * old one still runs.
 */
#include "browser/folderscanner.h"

#include <QElapsedTimer>

namespace aurevant {

namespace {

// The first rows show after a handful of files; later batches come at a pace the list can draw.
constexpr std::size_t kFirstBatch = 8;
constexpr std::size_t kBatch = 64;
constexpr qint64 kBatchMs = 50;

} // namespace

FolderScanner::FolderScanner(QObject* parent) : QObject(parent)
{
    // With one thread, a new scan waits until the outdated one notices the change at its next
    // file.
    m_pool.setMaxThreadCount(1);
}

FolderScanner::~FolderScanner()
{
    // Cancelling first keeps the wait short. The wait is needed because the worker uses this
    // object.
    cancel();
    m_pool.waitForDone();
}

void FolderScanner::cancel()
{
    ++m_generation;
    m_scanning = false;
}

void FolderScanner::scan(const QString& folder)
{
    const quint64 generation = ++m_generation;
    m_scanning = true;
    m_pool.start([this, generation, folder] { run(generation, folder); });
}

// Runs on the pool's thread; touches nothing of the object but the generation and its queue.
void FolderScanner::run(quint64 generation, const QString& folder)
{
    if (m_generation != generation)
        return;
    const std::vector<QFileInfo> files = listRecordings(folder);
    QStringList names;
    names.reserve(static_cast<qsizetype>(files.size()));
    std::vector<RecordingEntry> batch;
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    bool first = true;
    for (const QFileInfo& file : files) {
        if (m_generation != generation)
            return;
        batch.push_back(readEntry(file));
        names.push_back(file.fileName());
        if (batch.size() >= (first ? kFirstBatch : kBatch) || sinceDelivery.elapsed() >= kBatchMs) {
            QMetaObject::invokeMethod(
                this, [this, generation, b = std::move(batch)]() mutable { deliver(generation, std::move(b)); },
                Qt::QueuedConnection);
            // A moved-from vector has no guaranteed content, so it is emptied explicitly.
            batch.clear();
            first = false;
            sinceDelivery.restart();
        }
    }
    // The last batch and the finish share one call, so scanFinished comes after the last entries.
    QMetaObject::invokeMethod(
        this,
        [this, generation, b = std::move(batch), names]() mutable {
            deliver(generation, std::move(b));
            finish(generation, names);
        },
        Qt::QueuedConnection);
}

void FolderScanner::deliver(quint64 generation, std::vector<RecordingEntry> entries)
{
    // Checked again because the call may have waited in the queue while another scan began.
    if (m_generation == generation && !entries.empty())
        emit entriesRead(entries);
}

void FolderScanner::finish(quint64 generation, const QStringList& names)
{
    if (m_generation != generation)
        return;
    m_scanning = false;
    emit scanFinished(names);
}

} // namespace aurevant
