#ifndef PLATFORM_FRAMEWORK_DEBUGMACROS_H
#define PLATFORM_FRAMEWORK_DEBUGMACROS_H

// The framework's debug level: 0 (the default) is off; components print extra trace lines
// when it is above 0. Set with setDebugLevel.

namespace edm {

  int debugit();
  void setDebugLevel(int level);

}  // namespace edm

#endif
