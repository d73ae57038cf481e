// Writes the encoder and decoder graph files of platform/nn/data/ into a folder:
//   nn-write-graphs platform/nn/data

#include "platform/nn/tools/AutoencoderGraphs.h"

#include <exception>
#include <iostream>

// Returns 2 for a wrong argument count, 1 when building or writing throws a standard exception,
// and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    // Files are written one by one, so an exception part way leaves the earlier ones in the folder
    // and skips the rest.
    for (const auto& [file, graph] : vyr::nn::autoencoderGraphs()) {
      const std::string path = std::string(argv[1]) + "/" + file;
      graph.write(path);
      std::cout << path << ": " << graph.graph().node_size() << " nodes, input '" << graph.graph().node(0).name()
                << "', output '" << graph.graph().node(graph.graph().node_size() - 1).name() << "'\n";
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
