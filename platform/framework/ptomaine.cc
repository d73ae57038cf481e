#include <malloc.h>

#include "platform/framework/JobRunner.h"

int main(int argc, char** argv, char** envp) {
  // Events allocate and free large products (tower maps, hit collections) every time; keep that
  // memory in the heap for reuse instead of mapping and unmapping it for each event.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  return edm::ptomaine(argc, argv, envp);
}
