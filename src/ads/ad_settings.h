// Where the game's remote configuration comes from and what the game calls itself to it: set
// from the command line or the data folder's settings file. Neither is ever logged in full.
#pragma once

#include <string>

struct AdSettings {
    // Base address of the configuration server ("https://host/path/"); the files are read from
    // its folder "ads2018/". Empty: no request is made and the compiled-in values hold.
    static inline std::string configUrl;
    // The game's package identifier: its own house ads and links are left out, store links
    // are built from it.
    static inline std::string packageId = "com.passengerrail.game";

    static bool Online() { return !configUrl.empty(); }
    // Reads "config_url" and "package_id" of a JSON settings file when it exists; a field
    // present in the file wins over the current value unless `keepSet` names it set already.
    // False with the file and field named in `error` when the file is there but broken.
    static bool ReadFile(const std::string& path, bool keepConfigUrl, bool keepPackageId,
                         std::string* error);
    // True when `id` is shaped like a package identifier (letters, digits, '_' in dot-separated
    // parts, at least two parts), so it can go into a store address.
    static bool IsPackageId(const std::string& id);
};
