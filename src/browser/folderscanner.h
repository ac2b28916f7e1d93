#pragma once

#include "browser/browserfiles.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <vector>

namespace aurevant {

// Lists a folder's recordings and reads their tags and playing times on a thread of its own, so
// that a large folder never holds up the window. The entries arrive in batches as they are read,
// the first soon after the start; a new scan cancels the one before it, whose batches are then
// dropped. Created and used in the user-interface thread; the signals arrive there.
class FolderScanner : public QObject {
    Q_OBJECT
public:
    explicit FolderScanner(QObject* parent = nullptr);
    // Waits for the reading thread, which stops at its next file.
    ~FolderScanner() override;

    // Starts a scan of `folder`; an empty or missing folder lists nothing.
    void scan(const QString& folder);
    void cancel();
    bool scanning() const { return m_scanning; }

signals:
    void entriesRead(const std::vector<RecordingEntry>& entries);
    // Every file listed by the scan, by name: the rest are gone.
    void scanFinished(const QStringList& names);

private:
    void run(quint64 generation, const QString& folder);
    void deliver(quint64 generation, std::vector<RecordingEntry> entries);
    void finish(quint64 generation, const QStringList& names);

    QThreadPool m_pool;
    std::atomic<quint64> m_generation{0};
    bool m_scanning = false;
};

} // namespace aurevant
