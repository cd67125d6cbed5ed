// The data-model version record written to a project's "version" file.
#pragma once

#include <boost/any.hpp>

#include "krocore/serialization/JSONConvert.h"
#include "krocore/utility/ImmutableString.h"

namespace WendraLocalHub {
namespace GitBox {

struct Version {
    krocore::utility::ImmutableString dataModel;
    krocore::utility::ImmutableString suiteClient;

    // The one shared record of the current data model ("2.0.1", "2018").
    static const Version& CurrentVersion();
};

}  // namespace GitBox
}  // namespace WendraLocalHub

namespace krocore {
namespace serialization {

template <>
struct JSONConvert<WendraLocalHub::GitBox::Version> {
    // An object with the string members "dataModel" and "suiteClient".
    static boost::any ToJSON(const WendraLocalHub::GitBox::Version& version);
};

}  // namespace serialization
}  // namespace krocore
