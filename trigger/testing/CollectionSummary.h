#ifndef TRIGGER_TESTING_COLLECTIONSUMMARY_H
#define TRIGGER_TESTING_COLLECTIONSUMMARY_H

// What the job tests compare of a recorded trigger-cell or module-sum collection: whether it was
// put, its crossings, and the ids and energies in collection order.
//
//   const auto s = trigger_test::summarize(products.find<BXVector<l1t::VexelTriggerCell>>(event, tag));
//   EXPECT_TRUE(s.valid);

#include <cstdint>
#include <vector>

#include "trigger/dataformats/BXVector.h"

namespace trigger_test {

  struct CollectionSummary {
    bool valid = false;  // the collection was put
    int firstBX = 99, lastBX = 99;
    std::vector<std::uint32_t> ids;
    std::vector<double> mipPt;
    std::vector<int> hwPt;
    double mipSum = 0;
  };

  // Null (a collection the event lacks) gives an invalid summary.
  template <typename T>
  CollectionSummary summarize(const BXVector<T>* collection) {
    CollectionSummary s;
    if (!collection)
      return s;
    s.valid = true;
    s.firstBX = collection->getFirstBX();
    s.lastBX = collection->getLastBX();
    for (const auto& x : *collection) {
      s.ids.push_back(x.detId());
      s.mipPt.push_back(x.mipPt());
      s.hwPt.push_back(x.hwPt());
      s.mipSum += x.mipPt();
    }
    return s;
  }

}  // namespace trigger_test

#endif
