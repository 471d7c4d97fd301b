/*
 * Creates the application object first, then returns RunProgram's exit code.
 */
#include "app/Startup.h"
#include "framework/ui/Guard.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    return RunProgram(app);
}
