#ifndef PLATFORM_FRAMEWORK_MODULECONTEXT_H
#define PLATFORM_FRAMEWORK_MODULECONTEXT_H

// What the calling thread is doing: which module, on which stream, for which event. The job
// runner sets it around every module call; the message logger and the random-number service
// read it.

#include <string>

#include "platform/framework/EventID.h"

namespace edm {

  enum class Transition {
    Construction,
    BeginJob,
    BeginRun,
    BeginLuminosityBlock,
    Event,
    EndLuminosityBlock,
    EndRun,
    EndJob
  };
  const char* transitionName(Transition t);

  struct ModuleContext {
    const std::string* label = nullptr;
    const std::string* type = nullptr;
    unsigned int moduleIndex = 0;
    unsigned int stream = 0;
    Transition transition = Transition::Construction;
    EventID event;
  };

  // The context of the calling thread, or null outside module calls.
  const ModuleContext* currentModuleContext();

  // Sets the calling thread's context for its lifetime and restores the previous one after.
  class ModuleContextSentry {
  public:
    explicit ModuleContextSentry(const ModuleContext* ctx);
    ~ModuleContextSentry();
    ModuleContextSentry(const ModuleContextSentry&) = delete;
    ModuleContextSentry& operator=(const ModuleContextSentry&) = delete;

  private:
    const ModuleContext* previous_;
  };

}  // namespace edm

#endif
