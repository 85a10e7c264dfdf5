#include "app/axo_video_player_app.h"
#include "app/player_wiring.h"

int main(int argc, char** argv)
{
    PrepareWindowSystem();
    InstallPlayerHooks();
    CAXO_VideoPlayerApp app(argc, argv);
    if (!app.InitInstance()) {
        return 1;
    }
    const int loopResult = app.exec();
    return app.ExitInstance(loopResult);
}
