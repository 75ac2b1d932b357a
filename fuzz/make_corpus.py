#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/ from the readable descriptions below.

Each target's inputs begin with the choices its harness takes from the front (see the target's
source), followed by the file the target reads. The seeds follow the fixtures of the tests: the
catalogue, song-list and map lines of tests/catalog and tests/ui/model, and small GBA and Game Boy
Color songs in the layouts of tests/fixtures/gba_rom_builder and gb_rom_builder.

The shipped data files of data/ and the demo cartridges (built from tools/demo/ into
build/demo/ by every build) are seeds as well.

    fuzz/make_corpus.py [DEMO_FOLDER]   rewrites every seed (the corpus folders are replaced, but
                                        for the kept findings, finding-*); DEMO_FOLDER holds
                                        vemmo-demo.gba and .gbc (build/demo)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


CATALOG = {
    "records": crlf("AXVE,Pokemon Ruby,sapphire,ruby,ruby,&H45548C,1,&H1C3",
                    "AAUE,Gold,pkmngbc,g,g,0,0,0", "BADE,Bad,error,Sorry,x,0,0,0", "ENDFILE"),
    "blanks_quotes": crlf("  AXVE ,  Pokemon  Ruby  , sapphire , a b , m ,  &h10 , 2 ,3  ",
                          'AXVE,"Ruby, Sapphire" ,sapphire,r,r,0,0,0', "ENDFILE"),
    "spread": crlf("AXVE,Ruby,", "sapphire", "", "r,r,", "1,2,3",
                   "AXV,,sapphire,,,2.5,3.5,-1.5E1", "ENDFILE"),
    "numbers": crlf("BPE\xff,Emerald,sapphire,e,e,&HFFFFFFFF,&H7FFFFFFF,-2147483648",
                    "B,b,sapphire,b,b,&H100000000,0,0", "ENDFILE"),
    "line_ends": b"AXVE,Ruby,sapphire\nr,r\r1,2,3\nendfile",
    "damaged": crlf("A,a,sapphire,a,a,0,0,0", "B,b,sapphire,b,b,0,0,", "12abc", "ENDFILE"),
    "cut_short": crlf("A,a,sapphire,a,a,0,0,0", "", "B,b,sapphire,", "b,b"),
}

# The first byte chooses the group (its value modulo 20, minus 1).
SONG_LIST = {
    "groups": (1, crlf("Towns", "0010 Town A", "0011 Town B", "END", "Battles", "0020 Wild",
                       "  015E  Battle ", "END", "ENDFILE")),
    "second_group": (2, crlf("Towns", "0010 Town A", "END", "Battles", "0020 Wild", "0021 Boss",
                             "FFFF Last", "END", "ENDFILE")),
    "no_end": (2, crlf("Towns", "0010 Town A", "END", "Battles", "0020 Wild", "0021 Boss")),
    "seventeen": (6, b"".join(crlf("Group %d" % g, "00%d S" % (10 + g), "END") for g in range(17))
                  + crlf("ENDFILE")),
    "odd_lines": (2, b"First\n0004 Four\rEND\r\nSecond\n 5 Five\nx\n0 \nEND\nENDFILE"),
}

INSTRUMENT_MAP = {
    "inst": crlf("inst", "3", "33", "-12", "7", "0", "0", "0",
                 "inst", " 127 ", "&HFF", "-32768", "255", "2.5", "&h10", "3.5", "ENDFILE"),
    "sust_drum_noise": crlf("sust", "3", "drum", "C4", "C#2", "0", "drum", "G10", "D#21", "255",
                            "noise", "c#4", "b0", "&H7F", "ENDFILE"),
    "envelopes": crlf("envelope_pitch", "200", "7", "1", "-2", "-2147483648", "2147483647",
                      "end_envelope", "envelope_vol", "5", "0", "1", "1E2", "-0.5",
                      "end_envelope", "ENDFILE"),
    "faults": crlf("inst", "130", "0", "0", "0", "0", "0", "0"),
    "cut_short": crlf("envelope_vol", "5", "0"),
    "note_line": crlf("A#4.5", "sust", "1", "whatever"),
}


def fake_rom(code, offset, length=512):
    image = bytearray(length)
    for i, byte in enumerate(code):
        if offset + i < length:
            image[offset + i] = byte
    return bytes(image)


# Extension choice (0 gba, 1 bin, 2 gb, 3 gbc, 4 GB, 5 txt, 6 none), the pointer-read offset,
# then the file. The codes are those of the harness's catalogue.
ROM_IDENTIFICATION = {
    "gba_whole": (0, 0xA8, fake_rom(b"AXVE", 0xAC)),
    "gba_wildcard": (1, 0x10, fake_rom(b"BPEJ", 0xAC)),
    "gb_game": (3, 0x13C, fake_rom(b"AAXE", 0x13F)),
    "error_entry": (0, 0, fake_rom(b"ZZZZ", 0xAC)),
    "no_engine": (5, 0, fake_rom(b"M4AE", 0xAC)),
    "missing_list": (1, 0, fake_rom(b"NOLS", 0xAC)),
    "too_short": (0, 0, fake_rom(b"", 0, 175)),
    "gb_code_past_end": (2, 0, fake_rom(b"", 0, 300)),
}


def gba_pointer(offset):
    return u32(0x08000000 + offset)


def gba_image(songs, table=0x10):
    """songs: a list of songs, each a list of tracks; a track is a list of byte values and
    ("label", name) / ("pointer", name) items. Layout: the song table, then per song its header
    and tracks; the instrument table pointer of every header points at the table itself."""
    image = bytearray(table + 8 * len(songs))
    labels, pending = {}, []
    for s, tracks in enumerate(songs):
        header = len(image)
        image += bytes(8 + 4 * len(tracks))
        image[header] = len(tracks)
        image[header + 4:header + 8] = gba_pointer(0)
        for t, track in enumerate(tracks):
            image[header + 8 + 4 * t:header + 12 + 4 * t] = gba_pointer(len(image))
            for item in track:
                if isinstance(item, int):
                    image.append(item)
                elif item[0] == "label":
                    labels[item[1]] = len(image)
                else:
                    pending.append((len(image), item[1]))
                    image += bytes(4)
        image[table + 8 * s:table + 8 * s + 4] = gba_pointer(header)
    for at, name in pending:
        image[at:at + 4] = gba_pointer(labels[name])
    return bytes(image)


def export_input(table, song, loops, image, instrument_map=b"", shown=False):
    """shown: the export fills the track display, as the window's does."""
    return (u32(table) + struct.pack("<H", song) + bytes([loops - 1 | (0x80 if shown else 0)]) +
            struct.pack("<H", len(instrument_map)) + instrument_map + image)


# Voice kinds and keys at the edges: a drum kit and the noise generator with their key maps, a
# key offset far outside the MIDI keys, harmony intervals, held notes and envelopes.
EDGE_MAP = crlf("inst", "5", "128", "0", "0", "0", "0", "0",
                "inst", "127", "129", "-32768", "255", "255", "0", "0",
                "inst", "16", "40", "100", "12", "19", "0", "0",
                "inst", "0", "252", "-60", "7", "0", "0", "0",
                "sust", "16", "drum", "C5", "D#21", "255", "drum", "C3", "C0", "127",
                "noise", "C#2", "G10", "0",
                "envelope_pitch", "32", "3", "0", "12", "-1", "999", "end_envelope",
                "envelope_vol", "64", "0", "15", "4", "0", "end_envelope", "ENDFILE")


TINY = [0xBB, 0x4B, 0xBD, 0x05, 0xBE, 0x64, 0xD0, 0x3C, 0x64, 0x98, 0xB1]
LOOPED = [("label", "a"), 0xBB, 0x50, 0xC0, 0x40, 0xBF, 0x20, 0xD5, 0x3C, 0x50, 0x40, 0x43, 0x90,
          0xCF, 0x3E, 0x60, 0x98, 0xCE, 0x3E, 0x8C, 0xB2, ("pointer", "a")]
ALL_CONTROLS = [0xBC, 0xF4, 0xBD, 0x7F, 0x10, 0xBE, 0x70, 0x60, 0xC1, 0x0C, 0xC2, 0x20, 0xC4,
                0x05, 0x06, 0xCD, 0x08, 0xB9, 0x01, 0x02, 0x03, 0xC8, 0xB5, 0x00,
                0xE0, 0x30, 0x7F, 0x33, 0x36, 0xB0, 0xB3, ("pointer", "sub"), 0xB1,
                ("label", "sub"), 0xD8, 0x40, 0x50, 0x44, 0x81, 0xB4]
SECOND = [("label", "b"), 0xBD, 0x80, 0xD2, 0x24, 0x7F, 0x88, 0xB2, ("pointer", "b")]

# Calls of the first track's subroutine below; each writes 901 volume events of 4 bytes. Chosen
# for the harness's limits (export_harness.h: 256 KiB of track, 1,000 commands a track a tick):
# the song ends with 256,370 bytes, below the limit, and 7,680 bytes of note-offs owed, past it.
OWED_NOTE_OFF_CALLS = 69


def owed_note_offs_song(calls):
    """A song that ends just short of the size limit with 1,920 notes sounding: each of 15 tracks
    holds a tied chord of one key 128 times; the first then calls a subroutine of 901 volume
    changes and a wait `calls` times and ends the song, while the others wait on. What its track
    holds and the note-offs still owed pass the limit only together."""
    chord = [0xCF] + [60, 100, 0] * 128 + [0x81]
    first = chord + [0xB3, ("pointer", "volumes")] * calls + [0xB1,
             ("label", "volumes"), 0xBE, 0x10] + [0x11] * 900 + [0x81, 0xB4]
    waiting = [("label", "wait%d"), 0xB0, 0xB2, ("pointer", "wait%d")]
    others = [[item if isinstance(item, int) else (item[0], item[1] % t) for item in waiting]
              for t in range(1, 15)]
    return [[first] + [chord + other for other in others]]


GBA_EXPORT = {
    "tiny": export_input(0x10, 0, 1, gba_image([[TINY]])),
    "looped_two_tracks": export_input(0x10, 0, 2, gba_image([[LOOPED, SECOND]])),
    "every_control": export_input(0x10, 1, 1, gba_image([[TINY], [ALL_CONTROLS, SECOND]]),
                                  shown=True),
    "edge_map": export_input(0x10, 0, 1, gba_image([[ALL_CONTROLS, SECOND, LOOPED]]), EDGE_MAP),
    "no_header": export_input(0x10, 3, 1, gba_image([[TINY]])),
    "owed_note_offs": export_input(0x10, 0, 1, gba_image(owed_note_offs_song(OWED_NOTE_OFF_CALLS))),
}


def gb_image(channels, table=0x10, header_address=0x4040):
    """One song in bank 0: the table entry at `table`, the header at `header_address` (file offset
    address - 0x4000) and channel i at header_address + 0x40 * (i + 1). A channel is a list of
    byte values and ("near", address) items, the 2-byte address in the bank."""
    image = bytearray(header_address - 0x4000 + 0x40 * (len(channels) + 1))
    image[table:table + 3] = bytes([0, header_address & 0xFF, header_address >> 8])
    header = header_address - 0x4000
    for i, channel in enumerate(channels):
        address = header_address + 0x40 * (i + 1)
        first = i | ((len(channels) - 1) << 6 if i == 0 else 0)
        image[header + 3 * i:header + 3 * i + 3] = bytes([first, address & 0xFF, address >> 8])
        body = bytearray()
        for item in channel:
            if isinstance(item, int):
                body.append(item)
            else:
                body += bytes([item[1] & 0xFF, item[1] >> 8])
        start = address - 0x4000
        if len(image) < start + len(body):
            image += bytes(start + len(body) - len(image))
        image[start:start + len(body)] = body
    return bytes(image)


GB_NOTES = [0xDA, 0x00, 0x90, 0xD8, 0x0C, 0x81, 0xD3, 0x11, 0x33, 0x51, 0xFF]
GB_LOOP = [0xD8, 0x08, 0x62, 0xD4, 0xDB, 0x02, 0xD9, 0x10, 0x41, 0x03, 0xFD, 0x02, ("near", 0x4080),
           0xFC, ("near", 0x4080)]
GB_CALL = [0xDC, 0x73, 0xD5, 0xFE, ("near", 0x40F0), 0x21, 0xE0, 0x01, 0x02, 0xEC, 0xFF]
GB_NOISE = [0xE3, 0x01, 0xD8, 0x0C, 0x21, 0x31, 0xE3, 0x41, 0xFF]

GB_EXPORT = {
    "notes": export_input(0x10, 0, 1, gb_image([GB_NOTES])),
    "loop_and_jump": export_input(0x10, 0, 2, gb_image([GB_LOOP, GB_NOTES])),
    "four_channels": export_input(0x10, 0, 1, gb_image([GB_NOTES, GB_LOOP, GB_CALL, GB_NOISE]),
                                  shown=True),
    "edge_map": export_input(0x10, 0, 1, gb_image([GB_LOOP, GB_NOTES, GB_CALL, GB_NOISE]),
                             EDGE_MAP),
    "no_header": export_input(0x10, 1, 1, gb_image([GB_NOTES])),
}


SONG_TABLE_DETECTION = {
    "gba_table": bytes([3]) + gba_image([[TINY], [TINY], [TINY]]),
    "gb_table": bytes([2]) + gb_image([GB_NOTES, GB_LOOP, GB_CALL, GB_NOISE]),
    "tiny": bytes([0, 0x08]),
}


def add_shipped_seeds(demo_folder):
    data = os.path.join(ROOT, "data")
    CATALOG["shipped"] = read(os.path.join(data, "vemmo.lst"))
    for name in ("vemmo_demo_gba", "vemmo_demo_gbc"):
        SONG_LIST[name] = (1, read(os.path.join(data, name + ".lst")))
        INSTRUMENT_MAP[name] = read(os.path.join(data, name + ".map"))
    gba = read(os.path.join(demo_folder, "vemmo-demo.gba"))
    gbc = read(os.path.join(demo_folder, "vemmo-demo.gbc"))
    gba_map = read(os.path.join(data, "vemmo_demo_gba.map"))
    gbc_map = read(os.path.join(data, "vemmo_demo_gbc.map"))
    # Song table offsets as the catalogue gives them.
    for song in range(6):
        GBA_EXPORT["demo_song%d" % song] = export_input(0x100, song, 2, gba, gba_map)
    for song in (0, 2):
        GB_EXPORT["demo_song%d" % song] = export_input(0x1000, song, 2, gbc, gbc_map)
    ROM_IDENTIFICATION["demo_gba"] = (0, 0x100, gba)
    # Name choice (0 .gba, 1 .gbc, 2 .gb, 3 .bin, 4 none), then the image.
    SONG_TABLE_DETECTION["demo_gba"] = bytes([0]) + gba
    SONG_TABLE_DETECTION["demo_gbc"] = bytes([1]) + gbc
    SONG_TABLE_DETECTION["demo_gbc_named_gba"] = bytes([0]) + gbc
    SONG_TABLE_DETECTION["demo_gba_cut"] = bytes([4]) + gba[:len(gba) // 2]


# Inputs a fuzzer found, kept byte for byte as regression seeds: each has a test made from a
# readable description of what it does, and the seeds above cannot rebuild it.
FINDING_PREFIX = "finding-"


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if not name.startswith(FINDING_PREFIX):
            os.remove(os.path.join(folder, name))
    for name, content in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)


def main():
    demo_folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "demo")
    if not os.path.isfile(os.path.join(demo_folder, "vemmo-demo.gba")):
        sys.exit("make_corpus.py: no demo cartridges in %s; build them first "
                 "(cmake --build build --target vemmo_demo_roms)" % demo_folder)
    add_shipped_seeds(demo_folder)
    write("catalog", CATALOG)
    write("song_list", {name: bytes([group]) + text for name, (group, text) in SONG_LIST.items()})
    write("instrument_map", INSTRUMENT_MAP)
    write("rom_identification", {name: bytes([extension]) + u32(offset) + image
                                 for name, (extension, offset, image) in
                                 ROM_IDENTIFICATION.items()})
    write("gba_export", GBA_EXPORT)
    write("gb_export", GB_EXPORT)
    write("song_table_detection", SONG_TABLE_DETECTION)


if __name__ == "__main__":
    main()
