/*
 * Turns error codes and transitions into fixed words, and keeps a per-thread pointer to the
 * current module context. A sentry sets that pointer for its own lifetime and then puts the former
 * value back, so code deeper in the call can ask for the context without having it passed down.
 */
#include "platform/framework/Exception.h"

#include "platform/framework/ModuleContext.h"

namespace edm {

  namespace errors {
    // The word becomes the category of an edm::Exception and so starts its what() text; changing
    // one affects code that compares categories.
    const char* codeName(ErrorCodes code) {
      switch (code) {
        case Other:
          return "Other";
        case StdException:
          return "StdException";
        case Unknown:
          return "Unknown";
        case ProductNotFound:
          return "ProductNotFound";
        case InsertFailure:
          return "InsertFailure";
        case Configuration:
          return "Configuration";
        case LogicError:
          return "LogicError";
        case UnimplementedFeature:
          return "UnimplementedFeature";
        case InvalidReference:
          return "InvalidReference";
        case NullPointerError:
          return "NullPointerError";
        case EventCorruption:
          return "EventCorruption";
        case ScheduleExecutionFailure:
          return "ScheduleExecutionFailure";
        case FileInPathError:
          return "FileInPathError";
        case FileOpenError:
          return "FileOpenError";
        case FileReadError:
          return "FileReadError";
        case FileWriteError:
          return "FileWriteError";
        case NotFound:
          return "NotFound";
        case FormatIncompatibility:
          return "FormatIncompatibility";
      }
      // Reached only by a value that is no enumerator, such as 8004 cast to the type.
      return "Unknown";
    }
  }  // namespace errors

  const char* transitionName(Transition t) {
    switch (t) {
      case Transition::Construction:
        return "construction";
      case Transition::BeginJob:
        return "beginJob";
      case Transition::BeginRun:
        return "beginRun";
      case Transition::BeginLuminosityBlock:
        return "beginLuminosityBlock";
      case Transition::Event:
        return "event";
      case Transition::EndLuminosityBlock:
        return "endLuminosityBlock";
      case Transition::EndRun:
        return "endRun";
      case Transition::EndJob:
        return "endJob";
    }
    return "?";
  }

  namespace {
    // Not owned: the context must outlive its sentry. Each thread starts at null and doesn't see a
    // sentry set on another.
    thread_local const ModuleContext* tlsContext = nullptr;
  }
  const ModuleContext* currentModuleContext() { return tlsContext; }
  // The old pointer is saved before the body overwrites it. With sentries for A and then B nested,
  // leaving B restores A and leaving A restores null, so they must end in reverse order on the
  // same thread.
  ModuleContextSentry::ModuleContextSentry(const ModuleContext* ctx) : previous_(tlsContext) { tlsContext = ctx; }
  ModuleContextSentry::~ModuleContextSentry() { tlsContext = previous_; }

}  // namespace edm
