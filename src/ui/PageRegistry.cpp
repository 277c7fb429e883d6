#include "ui/PageRegistry.h"

#include <cstring>

#include "ui/FolderPages.h"
#include "ui/InfoPages.h"
#include "ui/ProgressPages.h"
#include "ui/SelectionPages.h"

namespace anz {
namespace {

// A page reads its settings once its controls exist: InitPage runs as the
// last step of making it.
template <class Page>
std::unique_ptr<TfrmBasePage> Make(const PageContext& context) {
  std::unique_ptr<TfrmBasePage> page = std::make_unique<Page>(context);
  page->InitPage();
  return page;
}

struct RegisteredPage {
  const char* ClassName;
  std::unique_ptr<TfrmBasePage> (*Create)(const PageContext&);
};

const RegisteredPage kRegisteredPages[] = {
    {"TfrmFirst", Make<TfrmFirst>},
    {"TfrmProtect", Make<TfrmProtect>},
    {"TfrmSoftDescription", Make<TfrmSoftDescription>},
    {"TfrmStartFolder", Make<TfrmStartFolder>},
    {"TfrmComponent", Make<TfrmComponent>},
    {"TfrmSelectInsFolder", Make<TfrmSelectInsFolder>},
    {"TfrmAddition", Make<TfrmAddition>},
    {"TfrmReady", Make<TfrmReady>},
    {"TfrmStartIns", Make<TfrmStartIns>},
    {"TfrmFinishIns", Make<TfrmFinishIns>},
};

}  // namespace

std::unique_ptr<TfrmBasePage> CreatePageByClassName(const char* className, const PageContext& context) {
  for (const RegisteredPage& page : kRegisteredPages) {
    if (std::strcmp(page.ClassName, className) == 0) return page.Create(context);
  }
  return nullptr;
}

}  // namespace anz
