// Two runs of one product (a double click twice, a deployment tool trying
// again) must not write the same files and keys at once: the setup and the
// uninstaller of a product each hold one named lock for the whole run.
// Pure: the name and the text; src/platform/RunLock.h takes the lock.
#pragma once

#include <string>
#include <string_view>

namespace anz {

// "Global\Anzhuang.Run.<GUID>": one name in every session of the machine,
// the GUID's ASCII letters in upper case (so that the setup and the
// uninstall data file agree whatever case each wrote). Without a GUID the
// product name stands in. A backslash, which the namespace would take for
// a separator, becomes "_".
std::string RunLockName(std::string_view productGuid, std::string_view productName);

// What the second run tells the user (GBK), naming the product.
std::string AnotherRunMessage(std::string_view productName);

}  // namespace anz
