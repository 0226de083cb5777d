/*
 * Builds one text from the whole list: a heading chosen by looking at all problems, then one line
 * per problem in the order given. The sentence depends on the problem's kind and, for a file that
 * is not regular or cannot be read, also on which file it is. Each sentence is translated with its
 * placeholders still in it; path and line number go in afterwards.
 */
#include "machine/file_problems.h"

#include "core/data_dir.h"

#include <algorithm>

namespace tarnex {
namespace {

std::string withArgs(std::string text, const std::string& a1, const std::string& a2 = {}) {
  for (auto [key, value] : {std::pair<const char*, const std::string*>{"%1", &a1}, {"%2", &a2}}) {
    const auto at = text.find(key);
    if (at != std::string::npos) text.replace(at, 2, *value);
  }
  return text;
}

}  // namespace

std::string describeFileProblems(const std::vector<valuefile::FileProblem>& problems,
                                 const std::function<std::string(const std::string&)>& tr) {
  if (problems.empty()) return {};
  using Kind = valuefile::FileProblem::Kind;
  // A single problem of another kind is enough to switch to the general heading.
  const bool allRefused = std::all_of(problems.begin(), problems.end(), [](const auto& p) {
    return p.kind == valuefile::FileProblem::Kind::ValueRefused;
  });
  std::string text = allRefused ? tr("Some values are out of range and were not applied:")
                                : tr("Some data files could not be used as they are:");
  for (const auto& p : problems) {
    text += "\n";
    // A path that equals none of these three gets the wording that mentions the defaults alone.
    const bool journal = p.path == datadir::positionFile();
    const bool kept = p.path == datadir::coordinateFile() || p.path == datadir::settingsFile();
    // There is no default case: a kind not handled here would add only the line break above.
    switch (p.kind) {
      case Kind::ValueOutOfRange:
        text += withArgs(tr("%1, line %2: value out of range, the default is used."), p.path,
                         std::to_string(p.line));
        break;
      case Kind::ValueRefused:
        text += withArgs(tr("%1, line %2: value out of range, not applied; the previous value is kept."),
                         p.path, std::to_string(p.line));
        break;
      case Kind::NotRegular:
        text += withArgs(journal ? tr("%1 is not a regular file: it is left as it is, and the position is "
                                      "not saved until the next start.")
                         : kept ? tr("%1 is not a regular file: it is left as it is, the defaults are used, and "
                                     "nothing is saved to it until the next start.")
                                 : tr("%1 is not a regular file: the defaults are used."),
                         p.path);
        break;
      case Kind::Unreadable:
        text += withArgs(journal ? tr("%1 cannot be read: it is left as it is, and the position is not "
                                      "saved until the next start.")
                         : kept ? tr("%1 cannot be read: it is left as it is, the defaults are used, and nothing "
                                     "is saved to it until the next start.")
                                 : tr("%1 cannot be read: the defaults are used."),
                         p.path);
        break;
    }
  }
  return text;
}

}  // namespace tarnex
