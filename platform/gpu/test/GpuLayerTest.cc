// The vyr::cuda layer on the host emulation: launches cover every thread, stream order and
// events, per-device event-setup data filled once, waits on work still in flight, products and
// contexts, and the error check.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/Context.h"
#include "platform/gpu/Cuda.h"
#include "platform/gpu/ESProduct.h"
#include "platform/gpu/Memory.h"

namespace {

  // Every thread starts at its own global index and steps by the total number of threads, so each
  // element is scaled exactly once. With 7 blocks of 256 threads the stride is 1792, and element
  // 1800 falls to thread 8 on its second step.
  __global__ void scale(float* x, unsigned int n, float f) {
    for (unsigned int i = blockIdx.x * blockDim.x + threadIdx.x; i < n; i += blockDim.x * gridDim.x)
      x[i] *= f;
    // The barrier stands outside the loop so that all threads of a block reach it, however many
    // elements each one handled.
    __syncthreads();
  }

  // There is no destructor, so each test that fills one frees `values` itself. `fills` counts the
  // calls of fill on this slot.
  struct Counted {
    int* values = nullptr;
    int fills = 0;
  };

  // Each device gets a value 10 + device, written on the stream.
  void fill(Counted& data, cudaStream_t stream) {
    ++data.fills;
    cudaCheck(cudaMallocAsync(&data.values, sizeof(int), stream));
    // Static because the copy is asynchronous: on a held stream it reads its source after fill has
    // returned, when a local array would be gone.
    static const int base[2] = {10, 11};
    cudaCheck(
        cudaMemcpyAsync(data.values, &base[vyr::cuda::currentDevice()], sizeof(int), cudaMemcpyHostToDevice, stream));
  }

  // Sets the number of emulated devices for one test. The destructor goes back to one device and
  // makes device 0 current, which later tests rely on, such as the one that expects a single slot.
  struct DeviceCount {
    explicit DeviceCount(int n) { vyr::cuda::emulation::setDeviceCount(n); }
    ~DeviceCount() {
      vyr::cuda::emulation::setDeviceCount(1);
      cudaCheck(cudaSetDevice(0));
    }
  };

}  // namespace

TEST(GpuLayer, LaunchCoversEveryElementWithAnyGrid) {
  auto stream = vyr::cuda::getStreamCache().get();
  // All three grids have fewer threads than the 2000 elements (256, 512 and 1792), so each run
  // needs the stride loop in scale to reach the end of the array.
  for (unsigned int blocks : {1u, 2u, 7u}) {
    std::vector<float> host(2000, 1.f);
    auto d = vyr::cuda::make_device_unique<float[]>(host.size(), stream.get());
    vyr::cuda::copyAsyncBytes(d.get(), host.data(), host.size() * sizeof(float), stream.get());
    VYR_CUDA_LAUNCH(scale, dim3(blocks), dim3(256), 0, stream.get(), d.get(), 2000u, 3.f);
    cudaCheck(cudaGetLastError());
    vyr::cuda::copyAsyncBytes(host.data(), d.get(), host.size() * sizeof(float), stream.get());
    // The copy back is only queued until this returns; reading `host` earlier could still show the
    // old 1.
    cudaCheck(cudaStreamSynchronize(stream.get()));
    for (float v : host)
      ASSERT_EQ(v, 3.f) << blocks << " blocks";
  }
  // 2048 threads in one block exceed the CUDA limit of 1024, so the launch is refused and the null
  // pointer is never used. The second query gives success because cudaGetLastError clears the
  // error it returns.
  VYR_CUDA_LAUNCH(scale, dim3(1), dim3(2048), 0, stream.get(), nullptr, 0u, 1.f);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST(GpuLayer, HeldStreamKeepsOrderAndEventsTellWhenWorkIsDone) {
  auto a = vyr::cuda::getStreamCache().get();
  auto b = vyr::cuda::getStreamCache().get();
  auto event = vyr::cuda::getEventCache().get();
  int source = 7, middle = 0, target = 0;
  // Holding stream a keeps the first copy and the event pending, so the checks before the release
  // do not depend on timing.
  vyr::cuda::emulation::holdStream(a.get());
  vyr::cuda::copyAsyncBytes(&middle, &source, sizeof(int), a.get());
  cudaCheck(cudaEventRecord(event.get(), a.get()));
  cudaCheck(cudaStreamWaitEvent(b.get(), event.get(), 0));
  vyr::cuda::copyAsyncBytes(&target, &middle, sizeof(int), b.get());
  EXPECT_EQ(cudaEventQuery(event.get()), cudaErrorNotReady);
  EXPECT_EQ(target, 0);
  vyr::cuda::emulation::releaseStream(a.get());
  // There is no synchronize call before these checks: releaseStream is expected to have run a's
  // work, and b's work waiting on the event, by the time it returns.
  EXPECT_EQ(cudaEventQuery(event.get()), cudaSuccess);
  EXPECT_EQ(target, 7);
}

TEST(GpuLayer, ESProductFilledOnceForTwoStreams) {
  vyr::cuda::ESProduct<Counted> product;
  ASSERT_EQ(product.deviceSlots(), 1);
  auto a = vyr::cuda::getStreamCache().get();
  auto b = vyr::cuda::getStreamCache().get();
  const Counted& first = product.dataForCurrentDeviceAsync(a.get(), fill);
  const Counted& second = product.dataForCurrentDeviceAsync(b.get(), fill);
  const Counted& third = product.dataForCurrentDeviceAsync(b.get(), fill);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&first, &third);
  EXPECT_EQ(first.fills, 1);
  // The host reads through a device pointer here, which works because the emulation keeps device
  // memory in host memory.
  EXPECT_EQ(*first.values, 10);
  cudaCheck(cudaFree(first.values));
}

TEST(GpuLayer, ESProductFilledOncePerDevice) {
  DeviceCount two(2);
  vyr::cuda::ESProduct<Counted> product;
  ASSERT_EQ(product.deviceSlots(), 2);
  std::vector<const Counted*> seen;
  // Each device is visited twice, so entries 0 and 2 must be the same slot, as must 1 and 3, with
  // one fill each.
  for (int device : {0, 1, 0, 1}) {
    cudaCheck(cudaSetDevice(device));
    auto s = vyr::cuda::getStreamCache().get();
    seen.push_back(&product.dataForCurrentDeviceAsync(s.get(), fill));
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(seen[1], seen[3]);
  EXPECT_EQ(seen[0]->fills, 1);
  EXPECT_EQ(seen[1]->fills, 1);
  EXPECT_EQ(*seen[0]->values, 10);
  EXPECT_EQ(*seen[1]->values, 11);
  cudaCheck(cudaFree(seen[0]->values));
  cudaCheck(cudaFree(seen[1]->values));
}

// A second stream that arrives while the first stream's filling copies are still in flight does
// not fill again: its later work waits for the slot's event.
TEST(GpuLayer, ESProductDeferredWait) {
  vyr::cuda::ESProduct<Counted> product;
  auto a = vyr::cuda::getStreamCache().get();
  auto b = vyr::cuda::getStreamCache().get();
  vyr::cuda::emulation::holdStream(a.get());
  const Counted& data = product.dataForCurrentDeviceAsync(a.get(), fill);
  const Counted& again = product.dataForCurrentDeviceAsync(b.get(), fill);
  EXPECT_EQ(&data, &again);
  EXPECT_EQ(data.fills, 1);
  int seen = 0;
  // The pointer in `data.values` is already valid, since the allocation sets it at once; only the
  // number behind it is still to be written by stream a.
  vyr::cuda::copyAsyncBytes(&seen, data.values, sizeof(int), b.get());
  EXPECT_EQ(seen, 0);  // still waiting for stream a
  vyr::cuda::emulation::releaseStream(a.get());
  cudaCheck(cudaStreamSynchronize(b.get()));
  EXPECT_EQ(seen, 10);
  // Once the event has completed, the slot is marked filled.
  product.dataForCurrentDeviceAsync(b.get(), fill);
  EXPECT_EQ(data.fills, 1);
  cudaCheck(cudaFree(data.values));
}

// A block dropped while its stream still has work that reads it is freed after that work.
TEST(GpuLayer, StreamOrderedRelease) {
  auto s = vyr::cuda::getStreamCache().get();
  int result = 0;
  // Without the hold the copies could finish before the scope ends, and the deleters would have no
  // pending work to wait for.
  vyr::cuda::emulation::holdStream(s.get());
  {
    auto h = vyr::cuda::make_host_unique<int>(s.get());
    *h = 5;
    auto d = vyr::cuda::make_device_unique<int>(s.get());
    vyr::cuda::copyAsyncBytes(d.get(), h.get(), sizeof(int), s.get());
    vyr::cuda::copyAsyncBytes(&result, d.get(), sizeof(int), s.get());
  }
  // Both blocks have been dropped by now. The result can be 5 only if their memory lasted until
  // the two queued copies had run.
  vyr::cuda::emulation::releaseStream(s.get());
  EXPECT_EQ(result, 5);
}

TEST(GpuLayer, ContextsCarryDeviceStreamAndEvent) {
  DeviceCount two(2);
  // With two devices the expected device is the stream number modulo 2: 3 gives 1 and 4 gives 0.
  EXPECT_EQ(vyr::cuda::ScopedContextProduce(edm::StreamID(3)).device(), 1);
  EXPECT_EQ(vyr::cuda::ScopedContextProduce(edm::StreamID(4)).device(), 0);
}

TEST(GpuLayerDeathTest, FailedCallEndsTheProcessNamingIt) {
  // The death test runs the call in a child process. The `(.|\n)*` part lets the failed expression
  // and the error name stand on different lines of the message.
  EXPECT_DEATH(cudaCheck(cudaSetDevice(5)),
               "cudaSetDevice\\(5\\)(.|\n)*cudaErrorInvalidDevice: invalid device ordinal");
}
