// The quib-inline executable.
#include "inliner/Main.h"
#include "inliner/TopLevel.h"

int main(int argc, char **argv) { quib::runTopLevel(argc, argv, quib::runMain); }
