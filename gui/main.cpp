// lumarin-gui: a live, progressively refining view of a UF scene.
// Usage: lumarin-gui [scene.upr]

#include "gui/app_shell.h"

int main(int argc, char** argv) {
    AppShell app;
    if (!start_app_shell(app, argc, argv)) return 1;
    while (app.running) run_frame(app);
    stop_app_shell(app);
    return 0;
}
