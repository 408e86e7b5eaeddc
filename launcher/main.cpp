// kvrlanza <user code>, or kvrlanza --help
#include "launcher/kvrlanza.h"

int main(int argc, char** argv) { return launcher::MAIN(argc, argv); }
