#!/bin/sh
# Whole-process times, side by side in one run: a static C++ program that does nothing (built
# here), the start-up floor (iostreams and a three-option CLI11 parser, built here as vemmo-cli is),
# `vemmo-cli --version`, a one-song export, one process per song, and a whole-game
# `export --all` of the demo cartridges; the same on a generated game of 500 songs in a 16 MiB
# image (when the build has vemmo-bench-game); then the shared libraries each process loads.
#
# Usage: bench/process_bench.sh [BUILD_DIR [OTHER_VEMMO_CLI]]
#   BUILD_DIR        the build to measure (default: build)
#   OTHER_VEMMO_CLI  another build's vemmo-cli, timed beside it (with its data folder beside it)
# Uses hyperfine when it is installed (Debian package hyperfine), else a loop of its own.
# RUNS (default 200) sets the least number of runs of each command. ROUNDS=N (with hyperfine)
# then times the empty program, `--version` and a one-song export N times more, in turn, and
# prints the ratios of their medians round by round: on a shared machine one run's ratio moves by
# more than the differences looked for.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
other=${2:-}
runs=${RUNS:-200}
cli="$build/bin/vemmo-cli"
gba="$build/demo/vemmo-demo.gba"
gbc="$build/demo/vemmo-demo.gbc"
for needed in "$cli" "$gba" "$gbc"; do
    if [ ! -e "$needed" ]; then
        echo "process_bench: $needed is missing; build first (cmake --build $build)" >&2
        exit 1
    fi
done

# In memory where there is /dev/shm: replacing a file on a disk can wait for its write-back.
scratch=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/vemmo-process-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'int main() { return 0; }\n' >"$work/empty.cpp"
${CXX:-c++} -O2 -static -o "$work/empty-static" "$work/empty.cpp"
empty="$work/empty-static"
# What any start of vemmo-cli does before its own work, built as vemmo-cli is (shared C library,
# C++ runtime linked in): iostreams and a CLI11 parser of three options that prints a version.
cat >"$work/floor.cpp" <<'EOF_FLOOR'
#include <CLI/CLI.hpp>
#include <iostream>
int main(int argc, char** argv) {
    CLI::App app{"start-up floor", "floor"};
    bool version = false;
    bool quiet = false;
    std::string data;
    app.add_flag("--version", version, "Print the version");
    app.add_option("--data", data, "Data folder")->type_name("DIR");
    app.add_flag("-q,--quiet", quiet, "Quiet");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (version) {
        std::cout << "floor 1.0\n";
    }
    return 0;
}
EOF_FLOOR
${CXX:-c++} -O2 -std=c++20 -static-libstdc++ -static-libgcc -o "$work/floor" "$work/floor.cpp"
floor="$work/floor"

# The demo cartridge's songs, for one process each (the numbers of `vemmo-cli list`).
songs=$("$cli" list "$gba" | sed -n 's/^  \([0-9A-F]*\):.*/\1/p' | tr '\n' ' ')
count=$(echo $songs | wc -w)
eachSong() { # program, output folder
    echo "sh -ec 'for s in $songs; do $1 export $gba --song 0x\$s -o $2/\$s.mid; done'"
}
emptyEach="sh -ec 'for s in $songs; do $empty; done'"

mkdir -p "$work/one" "$work/each" "$work/all" "$work/other-each"
names="empty-static startup-floor-version vemmo-cli-version export-one-song export-per-song-$count export-all-gba export-all-gbc empty-static-x$count"
commands="$empty|$floor --version|$cli --version|$cli export $gba --song 1 -o $work/one/song.mid|$(eachSong "$cli" "$work/each")|$cli export $gba --all -o $work/all/gba|$cli export $gbc --all -o $work/all/gbc|$emptyEach"
if [ -n "$other" ]; then
    names="$names other-version other-export-one-song other-export-per-song-$count other-export-all-gba"
    commands="$commands|$other --version|$other export $gba --song 1 -o $work/other-each/one.mid|$(eachSong "$other" "$work/other-each")|$other export $gba --all -o $work/other-each/all"
fi

echo "Demo cartridge: $count songs ($gba)"
if command -v hyperfine >/dev/null 2>&1; then
    set --
    old=$IFS
    IFS='|'
    for command in $commands; do
        set -- "$@" "$command"
    done
    IFS=' '
    for name in $names; do
        set -- "$@" --command-name "$name"
    done
    IFS=$old
    # No shell between hyperfine and the program: a shell's own start would hide the program's.
    hyperfine --shell=none --warmup 20 --min-runs "$runs" --export-markdown "$work/table.md" \
        --style basic "$@" >"$work/hyperfine.log"
    cat "$work/table.md"
else
    echo "(hyperfine is not installed: a loop of $runs runs each, mean wall time)"
    old=$IFS
    IFS='|'
    set -- $names
    for command in $commands; do
        IFS=$old
        start=$(date +%s%N)
        i=0
        while [ $i -lt "$runs" ]; do
            eval "$command" >/dev/null 2>&1
            i=$((i + 1))
        done
        end=$(date +%s%N)
        awk -v name="$1" -v ns="$((end - start))" -v runs="$runs" \
            'BEGIN { printf "%-28s %8.3f ms\n", name, ns / runs / 1e6 }'
        shift
        IFS='|'
    done
    IFS=$old
fi

# A game-sized image: the generated game of 500 songs in a 16 MiB ROM, where reading the image
# would cost more than everything else a short export does.
game="$build/bin/vemmo-bench-game"
if [ -x "$game" ] && command -v hyperfine >/dev/null 2>&1; then
    "$game" "$work/game" 500 16 >/dev/null
    gameRom="$work/game/game.gba"
    gameData="--data $work/game/data"
    gameSongs="0 1 2 3 4 5 6 7 8 9"
    gameEach() { # program, output folder
        echo "sh -ec 'for s in $gameSongs; do $1 $gameData export $gameRom --song \$s -o $2/\$s.mid; done'"
    }
    mkdir -p "$work/game-out" "$work/game-other"
    set -- "$cli $gameData export $gameRom --song 1 -o $work/game-out/one.mid" \
        "$(gameEach "$cli" "$work/game-out")" "$cli $gameData export $gameRom --all -o $work/game-out/all" \
        --command-name game-export-one-song --command-name game-export-per-song-10 \
        --command-name game-export-all-500
    if [ -n "$other" ]; then
        set -- "$@" "$other $gameData export $gameRom --song 1 -o $work/game-other/one.mid" \
            "$(gameEach "$other" "$work/game-other")" \
            "$other $gameData export $gameRom --all -o $work/game-other/all" \
            --command-name other-game-export-one-song --command-name other-game-export-per-song-10 \
            --command-name other-game-export-all-500
    fi
    echo
    echo "Generated game: 500 songs in a 16 MiB image"
    hyperfine --shell=none --warmup 3 --min-runs "$(( (runs + 9) / 10 ))" \
        --export-markdown "$work/game.md" --style basic "$@" >"$work/game.log"
    cat "$work/game.md"
fi

if [ "${ROUNDS:-0}" -gt 0 ] && command -v hyperfine >/dev/null 2>&1; then
    echo
    echo "Ratios of medians to the empty program, round by round (--version, one-song export):"
    round=1
    while [ "$round" -le "$ROUNDS" ]; do
        hyperfine --shell=none --warmup 20 --min-runs "$runs" --export-csv "$work/round.csv" \
            --style none "$empty" "$cli --version" \
            "$cli export $gba --song 1 -o $work/one/round.mid" >/dev/null 2>&1
        # Columns: command, mean, stddev, median, ...; one line a command after the header.
        awk -F, -v round="$round" 'NR == 2 { empty = $4 } NR == 3 { version = $4 }
            NR == 4 { printf "  round %d: %.2f, %.2f (empty program %.3f ms)\n", round,
                      version / empty, $4 / empty, empty * 1000 }' "$work/round.csv"
        round=$((round + 1))
    done
fi

# Every shared object the dynamic loader maps, whether needed at start or opened later.
loaded() {
    rm -f "$work"/ld.*
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$@" >/dev/null 2>&1 || true
    cat "$work"/ld.* 2>/dev/null | grep -c 'generating link map' || true
}
echo
echo "Shared libraries loaded:"
echo "  vemmo-cli --version:        $(loaded "$cli" --version)"
echo "  vemmo-cli export (1 song):  $(loaded "$cli" export "$gba" --song 1 -o "$work/one/ld.mid")"
echo "  vemmo-cli ports:            $(loaded "$cli" ports)"
if [ -n "$other" ]; then
    echo "  other export (1 song):      $(loaded "$other" export "$gba" --song 1 -o "$work/one/ld.mid")"
fi
