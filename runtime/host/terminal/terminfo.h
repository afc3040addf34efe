// The one thing the front end asks of the terminfo database: how many
// colours a terminal type has (the `colors` number capability). The
// compiled entries are read directly, in the order the curses library
// searches: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS (an empty entry there
// is the system list), then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo; an entry is found under its first letter's folder,
// by name or by hexadecimal code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// How the environment is read: the variable's value, if it is set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The `colors` capability of terminal type `name` in the database: -1 when
// the entry has none, nothing when there is no (readable) entry.
std::optional<int> terminfo_colours(std::string_view name, const EnvironmentLookup& environment);

// The `colors` capability of a compiled entry held in `entry`, as above.
std::optional<int> terminfo_colours_of_entry(std::string_view entry);

}  // namespace host
