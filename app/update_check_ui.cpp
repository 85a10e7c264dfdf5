#include "app/update_check_ui.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include <cstdlib>

#include "update/release_check.h"

namespace {

void ShowError(const char* text)
{
    QMessageBox box(QMessageBox::NoIcon, "", text, QMessageBox::Ok);
    box.exec();
}

bool Offer(const char* text)
{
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

void EndProcess()
{
    std::exit(0);
}

} // namespace

void InstallUpdateCheckUi()
{
    g_updateCheckUi.showError = &ShowError;
    g_updateCheckUi.offer = &Offer;
    g_updateCheckUi.openPage = &OpenPage;
    g_updateCheckUi.endProcess = &EndProcess;
}
