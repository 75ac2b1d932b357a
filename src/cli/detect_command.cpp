// `vemmo-cli detect ROM [--json] [--all-candidates]`: the platform, engine and song table of an
// image, found from its own data without the catalogue.
#include "cli/cli_commands.h"
#include "engines/song_table_detection.h"
#include "rom/rom_image.h"
#include "rom/rom_mapping.h"
#include "util/number_text.h"
#include "util/text.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace vemmo::cli {
namespace {

// Finds song tables in a ROM image and prints them as text or JSON. addDetectCommand lets the
// parser fill one DetectOptions and stores a closure that calls runDetect; no Program is started
// and no catalogue is read. runDetect maps and opens the image, runs the detection and prints the
// first table or the whole list. Results go to standard output and failures to standard error with
// status 1, so a script reading the output finds it empty on failure.
struct DetectOptions {
    std::string romPath;
    bool json = false;
    bool allCandidates = false;
};

// Three decimals say all a confidence can tell.
double roundedConfidence(double confidence) {
    // For example, 0.98765 becomes 987.65, then 988, then 0.988. Text and JSON both pass through
    // here, so they report the same figure.
    return std::round(confidence * 1000) / 1000;
}

nlohmann::json tableJson(const DetectedSongTable& found) {
    return {{"platform", platformName(found.platform)},
            {"engine", std::string(found.engine->keyword)},
            {"songTable", found.table.offset},
            {"songCount", found.table.songCount},
            {"confidence", roundedConfidence(found.table.confidence)},
            {"cutShort", found.table.cutShort}};
}

// The object a script gets when no table is found, or the image cannot be read: the keys of a
// found table, null, and the reason in words.
nlohmann::json noTableJson(Platform platform, const std::string& reason) {
    return {{"platform", platform == Platform::Unknown ? nlohmann::json(nullptr)
                                                       : nlohmann::json(platformName(platform))},
            {"engine", nullptr},
            {"songTable", nullptr},
            {"songCount", nullptr},
            {"confidence", nullptr},
            {"cutShort", nullptr},
            {"reason", reason}};
}

// No table, said once on standard error and, with --json, as JSON on standard output, so that a
// script always gets JSON.
int noTable(const DetectOptions& options, Platform platform, const std::string& reason) {
    std::cerr << terminalText(reason) << "\n";
    if (options.json) {
        const nlohmann::json object = noTableJson(platform, terminalText(reason));
        std::cout << (options.allCandidates ? nlohmann::json::array() : object).dump() << "\n";
    }
    return 1;
}

std::string confidenceText(double confidence) {
    char text[16];
    // Pads to three decimals, so 0.5 prints as "0.500", while the JSON shows 0.5.
    std::snprintf(text, sizeof text, "%.3f", roundedConfidence(confidence));
    return text;
}

int runDetect(const DetectOptions& options) {
    RomImage rom;
    rom.path = options.romPath;
    std::string error;
    // The search reads the whole image: mapped, its pages are not copied first.
    rom.sharedFile = mapRomFile(options.romPath, error);
    if (rom.sharedFile == nullptr || !openRom(rom, error)) {
        return noTable(options, Platform::Unknown, error);
    }
    const SongTableDetection detection = detectSongTable(rom, options.romPath);
    if (detection.tables.empty()) {
        return noTable(options, detection.platform.platform,
                       options.romPath + ": no song table found\n" +
                           songTableSearchText(detection));
    }
    const std::size_t shown = options.allCandidates ? detection.tables.size() : 1;
    if (options.json) {
        if (options.allCandidates) {
            nlohmann::json list = nlohmann::json::array();
            for (std::size_t i = 0; i < shown; ++i) {
                list.push_back(tableJson(detection.tables[i]));
            }
            std::cout << list.dump() << "\n";
        } else {
            std::cout << tableJson(detection.tables.front()).dump() << "\n";
        }
        return 0;
    }
    for (std::size_t i = 0; i < shown; ++i) {
        const DetectedSongTable& found = detection.tables[i];
        if (i > 0) {
            std::cout << "\n";
        }
        std::cout << "Platform: " << platformName(found.platform) << "\n"
                  << "Engine: " << std::string(found.engine->keyword) << "\n"
                  << "Song table: &H" << hexText(found.table.offset) << "\n"
                  << "Songs: " << found.table.songCount << "\n"
                  << "Confidence: " << confidenceText(found.table.confidence) << "\n";
        if (found.table.cutShort) {
            std::cout << cutShortText(found.table) << "\n";
        }
    }
    return 0;
}

} // namespace

void addDetectCommand(CLI::App& app, CommandTable& commands) {
    auto options = std::make_shared<DetectOptions>();
    auto* command = app.add_subcommand(
        "detect", "Find the platform, the sound engine and the song table of a ROM from its own "
                  "data, without the catalogue");
    command->add_option("ROM", options->romPath, "The ROM file")->required();
    command->add_flag("--json", options->json,
                      "Print one JSON object: platform, engine, songTable, songCount, confidence, "
                      "cutShort (the image looks truncated); when no table is found, the same keys "
                      "null (platform: as the headers tell) and reason, with exit status 1");
    command->add_flag("--all-candidates", options->allCandidates,
                      "List every song table found, best first (with --json: a JSON array, empty "
                      "when none is found)");
    command->callback(
        [&commands, options] { commands.chosen = [options] { return runDetect(*options); }; });
}

} // namespace vemmo::cli
