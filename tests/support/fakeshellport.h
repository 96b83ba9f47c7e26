// A shell port for tests: records list items and message boxes, serves
// chromatogram list captions set by the test, and installs itself for its
// lifetime.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "engine/shellport.h"

namespace vestra {

class FakeShellPort final : public ShellPort {
 public:
  struct Message {
    std::string text, caption;
    MessageIcon icon;
  };

  FakeShellPort() { SetShellPort(this); }
  ~FakeShellPort() override { SetShellPort(nullptr); }
  FakeShellPort(const FakeShellPort&) = delete;
  FakeShellPort& operator=(const FakeShellPort&) = delete;

  void ClearList(ResultList list) override {
    lists[list].clear();
    ++clears[list];
  }
  void AddListItem(ResultList list, const std::string& item) override { lists[list].push_back(item); }
  int ChromListCount(ChromList list) override { return static_cast<int>(captions[list].size()); }
  std::string ChromListCaption(ChromList list, int index) override {
    const auto& c = captions[list];
    if (index < 0 || index >= static_cast<int>(c.size())) return {};
    return c[static_cast<size_t>(index)];
  }
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }

  // Fills a chromatogram list with file names, each behind the blank marker.
  void SetChromFiles(ChromList list, const std::vector<std::string>& names) {
    auto& c = captions[list];
    c.clear();
    for (const auto& n : names) c.push_back(" " + n);
  }

  // The items of a result list, in UTF-8.
  std::vector<std::string> Utf8List(ResultList list) {
    std::vector<std::string> out;
    for (const std::string& s : lists[list]) out.push_back(Cp1251ToUtf8(s));
    return out;
  }

  std::map<ResultList, std::vector<std::string>> lists;
  std::map<ResultList, int> clears;
  std::map<ChromList, std::vector<std::string>> captions;
  std::vector<Message> messages;
};

}  // namespace vestra
