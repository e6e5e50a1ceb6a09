#include "host/host.h"

int main(int argc, char** argv) {
    // The browser's arguments (the calling extension's origin) change nothing.
    quendral::Host::main(argc > 0 ? argv[0] : nullptr);
}
