// vorlane-host: the headless stand-in for the modelling host (see host_main.h).
#include "host_main.h"

int main(int argc, char** argv) { return vorlane::host::RunHost(argc, argv); }
