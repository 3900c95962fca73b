#ifndef TOPICVET_FRONT_ARGUMENTS_H_
#define TOPICVET_FRONT_ARGUMENTS_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace topicvet {

/// The value of `--name=VALUE` or `--name VALUE` at args[i], as the
/// companions' command lines take it; advances `i` past a separate value,
/// and sets `missing` when none follows. False when args[i] is not this
/// option.
bool OptionValue(std::span<const char* const> args, std::size_t& i,
                 std::string_view name, std::string& value, bool& missing);

}  // namespace topicvet

#endif  // TOPICVET_FRONT_ARGUMENTS_H_
