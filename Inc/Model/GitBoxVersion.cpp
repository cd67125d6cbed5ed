#include "Model/GitBoxVersion.h"

#include "krocore/serialization/GenericConvert.h"
#include "krocore/serialization/JSON.h"

namespace WendraLocalHub {
namespace GitBox {

const Version& Version::CurrentVersion() {
    // Made on first use and kept to the end of the run.
    static Version* sCurrent = new Version();
    sCurrent->dataModel = krocore::utility::ImmutableString::CreateStatic("2.0.1");
    sCurrent->suiteClient = krocore::utility::ImmutableString::CreateStatic("2018");
    return *sCurrent;
}

}  // namespace GitBox
}  // namespace WendraLocalHub

namespace krocore {
namespace serialization {

boost::any JSONConvert<WendraLocalHub::GitBox::Version>::ToJSON(const WendraLocalHub::GitBox::Version& version) {
    boost::any result = JSONObject();
    AddToObjectGeneric(result, "dataModel", version.dataModel);
    AddToObjectGeneric(result, "suiteClient", version.suiteClient);
    return result;
}

}  // namespace serialization
}  // namespace krocore
