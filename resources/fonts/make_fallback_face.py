"""Makes one carried face: a subset of an installed East Asian face holding only the Han,
kana, Hangul and full-width characters of a character list, under a family name of its own.

    make_fallback_face.py SOURCE SOURCE_FAMILY FAMILY CHARACTERS OUTPUT

SOURCE is a font file or collection, SOURCE_FAMILY the face in it to take (its family name
tells the region, so a collection's order cannot give a language another region's forms);
CHARACTERS is a UTF-8 file as lumo-text-characters writes it. Run by the interpreter pyftsubset
runs with, whose fontTools does the subsetting.
"""

import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

# Latin, Greek, Cyrillic and general punctuation are left to the system's faces; the carried
# faces only fill in the scripts those lack.
EAST_ASIAN_BLOCKS = (
    (0x1100, 0x11FF),  # Hangul Jamo
    (0x2E80, 0x2FDF),  # CJK and Kangxi radicals
    (0x3000, 0x9FFF),  # CJK punctuation, kana, Bopomofo, Hangul compatibility jamo, Han
    (0xA960, 0xA97F),  # Hangul Jamo extended A
    (0xAC00, 0xD7FF),  # Hangul syllables, Hangul Jamo extended B
    (0xF900, 0xFAFF),  # CJK compatibility ideographs
    (0xFE30, 0xFE4F),  # CJK compatibility forms
    (0xFF00, 0xFFEF),  # half-width and full-width forms
)

# What horizontal text applies by default. Without "locl" a face always draws its own region's
# forms, whatever the system locale says; vertical forms are never used.
LAYOUT_FEATURES = ["ccmp", "rlig", "calt", "clig", "liga", "kern", "mark", "mkmk"]

# Family, subfamily, unique id, full name, PostScript name and the typographic names:
# every record that could name the face as the installed one it comes from.
NAME_IDS = (1, 2, 3, 4, 6, 16, 17, 18, 21, 22)


def east_asian(character):
    code = ord(character)
    return any(first <= code <= last for first, last in EAST_ASIAN_BLOCKS)


def rename(font, family):
    postscript = family.replace(" ", "") + "-Regular"
    names = font["name"]
    for name_id in NAME_IDS:
        names.removeNames(nameID=name_id)
    for name_id, value in ((1, family), (2, "Regular"), (3, postscript), (4, family),
                           (6, postscript)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FamilyName = family
        top.FullName = family


def face_number(source, source_family):
    with open(source, "rb") as data:
        tag = data.read(4)
    faces = TTCollection(source, lazy=True).fonts if tag == b"ttcf" else [TTFont(source, lazy=True)]
    for number, face in enumerate(faces):
        if face["name"].getDebugName(1) == source_family:
            return number
    sys.exit(f"{source} holds no face {source_family}")


def main(source, source_family, family, characters_path, output):
    with open(characters_path, encoding="utf-8") as characters_file:
        characters = sorted({c for c in characters_file.read() if east_asian(c)})
    if not characters:
        sys.exit(f"{characters_path}: no East Asian character to carry")

    options = subset.Options()
    options.font_number = face_number(source, source_family)
    options.layout_features = LAYOUT_FEATURES
    font = subset.load_font(source, options, lazy=True)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(characters))
    subsetter.subset(font)

    cmap = font.getBestCmap()
    missing = [c for c in characters if ord(c) not in cmap]
    if missing:
        sys.exit(f"{source} has no glyph for {''.join(missing)}")

    rename(font, family)
    # The same texts give the same bytes, build after build.
    font.recalcTimestamp = False
    font.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
