// The engine's shell port in the window run: result lists and chromatogram
// list captions of the main window, and the message box with the system's
// three captions.
#pragma once

#include "engine/shellport.h"

namespace vestra {

class FormMain;

class WindowShellPort final : public ShellPort {
 public:
  explicit WindowShellPort(FormMain& form) : form_(form) {}
  void ClearList(ResultList list) override;
  void AddListItem(ResultList list, const std::string& item) override;
  int ChromListCount(ChromList list) override;
  std::string ChromListCaption(ChromList list, int index) override;
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;

 private:
  FormMain& form_;
};

}  // namespace vestra
