/*
 * Reports a failed CUDA call on standard error, with the caller's description if there is one,
 * then aborts, so no destructors run on the way out.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/gpu/Cuda.h"

namespace vyr::cuda {

  void abortOnCudaError(const char* file, int line, const char* call, cudaError_t error, const char* description) {
    std::fprintf(stderr, "\ncudaCheck failed at %s:%d\n    %s\n    %s: %s\n", file, line, call, cudaGetErrorName(error),
                 cudaGetErrorString(error));
    if (description)
      std::fprintf(stderr, "    %s\n", description);
    std::fflush(stderr);
    std::abort();
  }

}  // namespace vyr::cuda
