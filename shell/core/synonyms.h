// The alternative component names (synonyms) and their file
// "synonymvestra.dat" in the program folder: Windows-1251 text, one synonym
// per line in reference-table order, 62 lines ended by CR LF.
#pragma once

#include <string>
#include <vector>

namespace vestra {

inline constexpr char kSynonymFileName[] = "synonymvestra.dat";
constexpr int kSynonymCount = 62;
constexpr std::size_t kSynonymMaxLength = 24;

// The 62 entries as last loaded or saved, to detect a change.
extern std::vector<std::string> SavedSynonymList;

// Reads the synonyms file at `path`. `names` are the 62 reference component
// names, the default synonyms. A missing or empty file gives the names;
// otherwise the file's lines (CR, LF or CR LF ended), each cut to 24
// characters, with any entry missing below 62 filled by the component name.
std::vector<std::string> ReadSynonymFile(const std::string& path,
                                         const std::vector<std::string>& names);
// Writes every entry as one CR LF ended line, replacing the file.
bool WriteSynonymFile(const std::string& path, const std::vector<std::string>& synonyms);

// Duplicate check over the 62 rows: the synonym of a row that equals the
// synonym or the name of a later row is named (once per row, exact compare).
// Empty when nothing was found.
std::string CheckDuplicateSynonyms(const std::vector<std::string>& synonyms,
                                   const std::vector<std::string>& names);
// Names of the components whose synonym is empty; empty when none is.
std::string CheckEmptySynonyms(const std::vector<std::string>& synonyms,
                               const std::vector<std::string>& names);

// The names of the 62 entries of ComponentTable.
std::vector<std::string> ComponentNames();

// SynonymList and SavedSynonymList from ExeFolder's synonyms file.
void LoadSynonyms();
// SynonymList into ExeFolder's synonyms file.
bool SaveSynonyms();

}  // namespace vestra
