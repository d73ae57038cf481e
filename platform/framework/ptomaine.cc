#include "platform/framework/JobRunner.h"

int main(int argc, char** argv, char** envp) { return edm::ptomaine(argc, argv, envp); }
