/*
 * Passes images from the thread that makes them to the one that answers queries. The mutex guards
 * only the latest pointer and the serial; the times of asking and making are atomics, so testing
 * whether an image is due takes no lock.
 */
#include "net/snapshot_board.h"

#include <atomic>
#include <mutex>

void (*g_requestSnapshotNow)() = nullptr;

namespace {

std::mutex g_imageMutex;
std::shared_ptr<const SnapshotImage> g_latest;
uint64_t g_serial = 0;
std::atomic<uint32_t> g_lastAskedMs{0};
std::atomic<bool> g_everAsked{false};
std::atomic<uint32_t> g_lastMadeMs{0};
std::atomic<bool> g_everMade{false};

bool IntervalPassed(uint32_t nowMs)
{
    return !g_everMade.load() || nowMs - g_lastMadeMs.load() >= kSnapshotImageIntervalMs;
}

} // namespace

void NoteSnapshotAsked(uint32_t nowMs)
{
    g_lastAskedMs = nowMs;
    g_everAsked = true;
}

void RequestSnapshotNow(uint32_t nowMs)
{
    if (IntervalPassed(nowMs) && g_requestSnapshotNow != nullptr) {
        g_requestSnapshotNow();
    }
}

bool SnapshotDue(uint32_t nowMs)
{
    return g_everAsked.load() && nowMs - g_lastAskedMs.load() < kSnapshotAskedForMs && IntervalPassed(nowMs);
}

void PublishSnapshot(RgbImage image, uint32_t nowMs)
{
    auto made = std::make_shared<SnapshotImage>();
    made->madeAtMs = nowMs;
    made->image = std::move(image);
    // The time is stored before the flag, so a reader that sees g_everMade set also finds a time.
    g_lastMadeMs = nowMs;
    g_everMade = true;
    std::lock_guard lock(g_imageMutex);
    made->serial = ++g_serial;
    g_latest = std::move(made);
}

std::shared_ptr<const SnapshotImage> LatestSnapshot()
{
    // The returned pointer shares ownership, so its image stays alive after a newer one replaces
    // it.
    std::lock_guard lock(g_imageMutex);
    return g_latest;
}
