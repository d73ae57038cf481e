// Runs a test job of the pre-mixing package through the job runner: the arguments and the
// environment go through unchanged, and the runner's result is the exit status.

#include "platform/framework/JobRunner.h"

int main(int argc, char** argv, char** envp) { return edm::ptomaine(argc, argv, envp); }
