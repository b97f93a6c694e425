// The quib-inline executable.
#include "inliner/EntryAction.h"
#include "inliner/ProcessEntry.h"

// Runs runMain under runTopLevel, which ends the process itself, so main returns no status.
int main(int argc, char **argv) { quib::runTopLevel(argc, argv, quib::runMain); }
