#include "app/axo_video_player_app.h"

int main(int argc, char** argv)
{
    PrepareWindowSystem();
    CAXO_VideoPlayerApp app(argc, argv);
    if (!app.InitInstance()) {
        return 1;
    }
    const int loopResult = app.exec();
    return app.ExitInstance(loopResult);
}
