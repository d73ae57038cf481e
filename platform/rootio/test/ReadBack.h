#ifndef PLATFORM_ROOTIO_TEST_READBACK_H
#define PLATFORM_ROOTIO_TEST_READBACK_H

// Runs the independent reader (JSROOT under Node, js/dump.mjs) on a file and returns what it
// read as JSON.

#include <cstdio>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace rootio::test {

  inline nlohmann::json readBack(const std::string& path) {
    using nlohmann::json;
    std::string cmd = std::string("'") + ROOTIO_NODE + "' '" + ROOTIO_JS_DIR + "/dump.mjs' '" + path + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
      throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    int rc = ::pclose(p);
    if (rc != 0)
      throw std::runtime_error("reader failed (" + std::to_string(rc) + "): " + out.substr(0, 2000));
    return json::parse(out);
  }

}  // namespace rootio::test

#endif
