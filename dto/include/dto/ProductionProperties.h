// A project's session properties: the fields this tool reads and changes, and
// every other member of the properties document, kept to be written back.
#pragma once

#include <vector>

#include "krocore/serialization/JSON.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/SmallBlockAllocator.h"

namespace Oxalin {
namespace dto {

struct ProductionProperties {
    using Tags = std::vector<krocore::utility::ImmutableString,
                             krocore::utility::STLAllocator<krocore::utility::ImmutableString>>;

    krocore::utility::ImmutableString name;
    krocore::utility::ImmutableString description;
    Tags tags;
    krocore::utility::ImmutableString commitId;
    // Members without a field of their own; never "name", "description",
    // "tags", "commitId" or the empty key. A copy shares the values.
    krocore::serialization::JSONObject otherProperties;

    ProductionProperties();
    ProductionProperties(const ProductionProperties& other);
    ProductionProperties(ProductionProperties&& other);
    ProductionProperties& operator=(const ProductionProperties& other);
    ProductionProperties& operator=(ProductionProperties&& other);
    ~ProductionProperties();
};

}  // namespace dto
}  // namespace Oxalin
