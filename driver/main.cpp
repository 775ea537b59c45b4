/*
 * Runs KeldraMain on the command line, returning its exit status.
 */
#include "driver/keldra.h"

int main(int argc, char** argv) { return KeldraMain(argc, argv); }
