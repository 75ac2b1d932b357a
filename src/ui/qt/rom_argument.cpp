/*
 * Takes the first usable path from the command line and passes its file-system bytes to the ROM
 * command.
 */
#include "ui/qt/rom_argument.h"

#include "ui/commands/rom_commands.h"
#include "ui/qt/text_codec.h"

namespace vemmo {

std::optional<std::string> romArgument(const QStringList& arguments) {
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        // A lone "-" is skipped as well; after "--", a name such as "-a.gba" is taken as the path.
        if (options && argument.startsWith(QLatin1Char('-'))) {
            continue;
        }
        // Empty arguments are passed over, even after "--".
        if (!argument.isEmpty()) {
            return pathBytes(argument);
        }
    }
    return std::nullopt;
}

bool openRomArgument(Program& program, const QStringList& arguments) {
    const std::optional<std::string> rom = romArgument(arguments);
    if (!rom) {
        return false;
    }
    openRom(program, *rom);
    return true;
}

} // namespace vemmo
