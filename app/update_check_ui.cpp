#include "app/update_check_ui.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>


#include "update/release_check.h"
#include "util/event_line.h"
#include "view/player_hooks.h"

namespace {

void ShowError(const char* text)
{
    if (g_startupOptions.unattended) {
        EventLineText(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, "", text, QMessageBox::Ok);
    box.exec();
}

bool Offer(const char* text)
{
    if (g_startupOptions.unattended) {
        // A show node never ends itself for an update: the offer is noted.
        EventLine("update offered, not taken (unattended): %s", text);
        return false;
    }
    QMessageBox box(QMessageBox::NoIcon, "", text, QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void OpenPage(const char* address)
{
    // Only a web page: the address comes from a settings file.
    const QUrl url(QString::fromUtf8(address));
    if (url.scheme() == "http" || url.scheme() == "https") {
        QDesktopServices::openUrl(url);
    }
}

// Ends through the normal shutdown: the view starts no libVLC and the
// program leaves before its event loop.
void EndProcess()
{
    g_endRequested = true;
}

} // namespace

void InstallUpdateCheckUi()
{
    g_updateCheckUi.showError = &ShowError;
    g_updateCheckUi.offer = &Offer;
    g_updateCheckUi.openPage = &OpenPage;
    g_updateCheckUi.endProcess = &EndProcess;
}
