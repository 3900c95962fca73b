/*
 * Reads the value of one option, joined by '=' or as the next argument, and words the complaint
 * when it is missing.
 */
#include "front/arguments.h"

namespace topicvet {

bool OptionValue(std::span<const char* const> args, std::size_t& i,
                 std::string_view name, std::string& value, bool& missing) {
  std::string_view arg = args[i];
  if (!arg.starts_with(name)) return false;
  std::string_view rest = arg.substr(name.size());
  if (rest.starts_with('=')) {
    value = rest.substr(1);
    return true;
  }
  // A longer name is another option: --formats=json is not --format.
  if (!rest.empty()) return false;
  if (i + 1 >= args.size()) {
    missing = true;
    return true;
  }
  // Taken whatever it looks like, even `--`.
  value = args[++i];
  return true;
}

}  // namespace topicvet

namespace topicvet {

bool ValueGiven(bool missing, std::string_view name, std::string& error,
                std::string_view what) {
  if (!missing) return true;
  error = "option '" + std::string(name) + "' requires " + std::string(what);
  return false;
}

}  // namespace topicvet
