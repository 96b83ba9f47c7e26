/*
 * Maps a method code to its designation, its title and a no-data sentence, each from a table
 * indexed by the code. Every lookup returns an empty view for a code at or past kMethodCount.
 */
#include "common/methodtexts.h"

#include <array>
#include <string>

namespace vestra {

namespace {

// Designations in method-code order.
constexpr std::array<std::string_view, kMethodCount> kDesignations = {
    "МИ 01.11.30",           "МИ 01.11.36",  "Р Газпром 5.9-2010",
    "М-МВИ-268-13",          "М-МВИ-269-13", "МИ 268-16",
    "МИ 01.11.63",           "МИ ФР.1.31.2013.14306",
    "МИ 01.11.76",           "МИ ФР.1.31.2013.15152",
};

// Titles in method-code order: the designations, method 5 hyphenated.
constexpr std::array<std::string_view, kMethodCount> kTitles = {
    kDesignations[0], kDesignations[1], kDesignations[2], kDesignations[3], kDesignations[4],
    "МИ-268-16",      kDesignations[6], kDesignations[7], kDesignations[8], kDesignations[9],
};

}  // namespace

std::string_view MethodTitleText(TMethodType method) {
  const auto i = static_cast<std::size_t>(method);
  // Converting to an unsigned index lets one comparison reject every code outside the table.
  return i < kTitles.size() ? kTitles[i] : std::string_view();
}

std::string_view MethodDesignationText(TMethodType method) {
  const auto i = static_cast<std::size_t>(method);
  return i < kDesignations.size() ? kDesignations[i] : std::string_view();
}

std::string_view NoDataSentenceText(TMethodType method) {
  // Built once from the titles; the views stay valid for the program's life.
  static const std::array<std::string, kMethodCount> sentences = [] {
    std::array<std::string, kMethodCount> s;
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = std::string("Нет данных в ") + std::string(kTitles[i]) + " для компонентов: ";
    return s;
  }();
  const auto i = static_cast<std::size_t>(method);
  return i < sentences.size() ? std::string_view(sentences[i]) : std::string_view();
}

}  // namespace vestra
