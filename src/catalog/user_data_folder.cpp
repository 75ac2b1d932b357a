// The XDG rule for the user's data folder.
#include "catalog/user_data_folder.h"

#include <cstdlib>

namespace vemmo {

// Takes the first usable base from the environment at each call and adds a slash only where one is
// missing: /srv/data and /srv/data/ both give /srv/data/vemmo/.
std::string userDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        return "";
    }
    if (!base.ends_with('/')) {
        base += '/';
    }
    return base + "vemmo/";
}

} // namespace vemmo
