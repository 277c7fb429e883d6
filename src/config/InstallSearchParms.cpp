#include "config/InstallSearchParms.h"

#include "config/CommaList.h"
#include "text/GbkText.h"

namespace anz {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits, optional fraction; at least one digit. Sets
// `nonZero` when any digit is not 0.
bool ReadNumber(std::string_view text, bool& nonZero) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  bool anyDigit = false, seenPoint = false;
  nonZero = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else if (IsDigit(c)) {
      anyDigit = true;
      nonZero = nonZero || c != '0';
    } else {
      return false;
    }
  }
  return anyDigit;
}

const std::string& ItemOrEmpty(const TextList& items, std::size_t index) {
  static const std::string kEmpty;
  return index < items.size() ? items[index] : kEmpty;
}

}  // namespace

bool ReadBooleanItem(std::string_view item) {
  bool nonZero = false;
  if (ReadNumber(item, nonZero)) return nonZero;
  return SameText(item, "True");
}

TCOMPILE_INSSEARCH_PARMS ReadInstallSearchParms(std::string_view value) {
  const TextList items = ReadCommaList(value);
  TCOMPILE_INSSEARCH_PARMS parms;
  if (items.empty()) return parms;
  parms.RegKey = ItemOrEmpty(items, 0);
  parms.RegValue = ItemOrEmpty(items, 1);
  parms.PromptIfNotFound = ReadBooleanItem(ItemOrEmpty(items, 2));
  parms.QuitIfNotFound = ReadBooleanItem(ItemOrEmpty(items, 3));
  parms.Prompt = ItemOrEmpty(items, 4);
  parms.ScanDrives = ReadBooleanItem(ItemOrEmpty(items, 5));
  parms.MarkerFiles = ItemOrEmpty(items, 6);
  parms.ScanSetupFolderFirst = ReadBooleanItem(ItemOrEmpty(items, 7));
  return parms;
}

}  // namespace anz
