#include "dto/ProductionProperties.h"

namespace Oxalin {
namespace dto {

// Field by field; otherProperties copies its value pointers, not the values.
ProductionProperties::ProductionProperties() = default;
ProductionProperties::ProductionProperties(const ProductionProperties& other) = default;
ProductionProperties::ProductionProperties(ProductionProperties&& other) = default;
ProductionProperties& ProductionProperties::operator=(const ProductionProperties& other) = default;
ProductionProperties& ProductionProperties::operator=(ProductionProperties&& other) = default;
ProductionProperties::~ProductionProperties() = default;

}  // namespace dto
}  // namespace Oxalin
