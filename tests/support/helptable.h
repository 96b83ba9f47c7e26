// The tables of the operator's help (shell/help/corvanixvestra.html) as
// text: the rows of the table after a heading, each cell's text with the
// tags dropped and entities decoded, and the texts quoted in a cell.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vestra::helptable {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The text of an HTML fragment: tags dropped, white space made single,
// entities decoded.
inline std::string HtmlText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
  }
  std::string single;
  for (char c : text)
    if (!(c == ' ' && !single.empty() && single.back() == ' ')) single += c;
  for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}})
    single = Replace(single, entity, ch);
  return single;
}

// The cells (as text) of the rows of the first table after the heading
// with id `id`; heading rows (<th>) are left out.
inline std::vector<std::vector<std::string>> HelpTable(const std::string& html, const std::string& id) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t heading = html.find("id=\"" + id + "\"");
  if (heading == std::string::npos) return rows;
  const std::size_t begin = html.find("<table", heading);
  const std::size_t end = html.find("</table>", begin);
  if (begin == std::string::npos || end == std::string::npos) return rows;
  const std::string table = html.substr(begin, end - begin);
  for (std::size_t tr = table.find("<tr>"); tr != std::string::npos; tr = table.find("<tr>", tr + 1)) {
    const std::size_t trEnd = table.find("</tr>", tr);
    const std::string row = table.substr(tr, trEnd - tr);
    std::vector<std::string> cells;
    for (std::size_t td = row.find("<td>"); td != std::string::npos; td = row.find("<td>", td + 1)) {
      const std::size_t tdEnd = row.find("</td>", td);
      cells.push_back(HtmlText(row.substr(td + 4, tdEnd - td - 4)));
    }
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

// The texts between « and » (or between `open` and `close`).
inline std::vector<std::string> Quoted(const std::string& text, const std::string& open = "«",
                                const std::string& close = "»") {
  std::vector<std::string> out;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const std::size_t stop = text.find(close, at + open.size());
    if (stop == std::string::npos) break;
    out.push_back(text.substr(at + open.size(), stop - at - open.size()));
    at = stop + close.size();
  }
  return out;
}

}  // namespace vestra::helptable
