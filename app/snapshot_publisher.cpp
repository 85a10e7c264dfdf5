/*
 * Makes the view's snapshots on the GUI thread. A repeating timer and the listener's posted
 * request both end in the same function, so two never run at once, and SnapshotDue decides for
 * both whether anything is made. The application object must exist before the start, since it owns
 * the timer.
 */
#include "app/snapshot_publisher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "net/snapshot_board.h"
#include "util/millisecond_clock.h"
#include "view/child_view.h"
#include "view/playback_operations.h"
#include "view/view_snapshot.h"

namespace {

void MakeSnapshotIfDue()
{
    const uint32_t now = timeGetTime();
    if (!SnapshotDue(now)) {
        return;
    }
    PlaybackEngine* engine = g_playbackEngine;
    // With no engine or view, a due snapshot is still published, from a null frame or a size of 0.
    const SharedFrame frame = engine != nullptr ? engine->ShownFrame() : nullptr;
    CChildView* view = g_childView.load();
    const int width = view != nullptr ? view->width() : 0;
    const int height = view != nullptr ? view->height() : 0;
    PublishSnapshot(ViewSnapshot(frame, width, height, kSnapshotImageWidth), now);
}

} // namespace

void StartSnapshotPublisher()
{
    QCoreApplication* app = QCoreApplication::instance();
    // The listener's "one is wanted now": posted, so it never waits for us.
    g_requestSnapshotNow = [] {
        if (QCoreApplication* running = QCoreApplication::instance()) { // none once the player ends
            QMetaObject::invokeMethod(running, &MakeSnapshotIfDue, Qt::QueuedConnection);
        }
    };
    auto* timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, &MakeSnapshotIfDue);
    timer->start(100);
}
