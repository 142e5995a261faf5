#include "upgrade/FbClientLibrary.h"

namespace velm {

// Linux links libfbclient with the program: it is there or the program
// would not have started.
const FbClientSearch& fbClient() {
    static const FbClientSearch linked{true, {}};
    return linked;
}

}  // namespace velm
