// The page classes by class name: the host makes pages only through here.
#pragma once

#include <memory>

#include "ui/BasePage.h"

namespace anz {

// A new page of that class; nullptr when no class of that name is registered.
std::unique_ptr<TfrmBasePage> CreatePageByClassName(const char* className, const PageContext& context);

}  // namespace anz
