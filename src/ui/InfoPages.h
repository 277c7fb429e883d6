// The pages that only show information: welcome, licence agreement, readme.
#pragma once

#include <memory>

#include "ui/BasePage.h"
#include "ui/DocumentView.h"

namespace anz {

class TfrmFirst : public TfrmBasePage {
 public:
  explicit TfrmFirst(const PageContext& context);
  void InitPage() override;

 private:
  void Label5Click();
};

// The agreement and the readme page differ only in their texts, their
// section and the setting that names the document.
class DocumentPage : public TfrmBasePage {
 public:
  void InitPage() override;

 protected:
  DocumentPage(const PageContext& context, const char* section, const char* documentKey, int designHeight,
               const ControlSpec* labels, std::size_t labelCount, const ControlSpec& panel);

 private:
  const char* section_;
  const char* documentKey_;
  std::unique_ptr<DocumentView> webBrowser1_;
};

class TfrmProtect : public DocumentPage {
 public:
  explicit TfrmProtect(const PageContext& context);
};

class TfrmSoftDescription : public DocumentPage {
 public:
  explicit TfrmSoftDescription(const PageContext& context);
};

}  // namespace anz
