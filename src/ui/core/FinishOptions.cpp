#include "ui/core/FinishOptions.h"

#include "config/CommaList.h"

namespace anz {
namespace {

FinishOption MakeOption(int kind, const std::string& itemText) {
  TextList fields = ReadCommaList(itemText);
  FinishOption option;
  option.Kind = kind;
  if (!fields.empty()) option.Caption = fields[0];
  if (fields.size() > 1) option.ActionTarget = fields[1];
  return option;
}

}  // namespace

std::vector<FinishOption> BuildFinishOptions(const TINSTALL_PROCESS_PARMS& parms) {
  std::vector<FinishOption> options;
  if (parms.RunApplication) options.push_back(MakeOption(kRunApplicationAction, parms.ApplicationAction));
  if (parms.SetHomePage) options.push_back(MakeOption(kSetHomePageAction, parms.HomePageAction));
  if (parms.OpenReadme) options.push_back(MakeOption(kOpenReadmeAction, parms.ReadmeAction));
  return options;
}

void SetEndActionFlag(TINSTALL_PROCESS_PARMS& parms, int kind, bool checked) {
  const std::uint8_t flag = checked ? 1 : 0;
  switch (kind) {
    case kRunApplicationAction: parms.RunApplication = flag; break;
    case kSetHomePageAction: parms.SetHomePage = flag; break;
    case kOpenReadmeAction: parms.OpenReadme = flag; break;
    default: break;
  }
}

}  // namespace anz
