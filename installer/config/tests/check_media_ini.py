"""Reads the media's 8-bit INI files (ASCII, or UTF-8 where they name
something in Japanese) with configparser (no interpolation, case kept) and
checks that every section and key the installer's reader sees is there,
with the same value."""
import configparser
import pathlib
import sys

root = pathlib.Path(sys.argv[1])
failures = 0
for path in sorted(root.rglob("*.ini")):
    raw = path.read_bytes()
    if raw.startswith(b"\xff\xfe"):
        continue  # UTF-16 files are read by the installer's own reader only
    text = raw.decode("utf-8")
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read_string(text)
    # The same walk the installer's reader does: first occurrence wins.
    section = None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            section = line[1:-1]
            continue
        key, _, value = line.partition("=")
        got = parser.get(section, key.strip(), fallback=None)
        if got != value.strip():
            print(f"{path}: [{section}] {key}: {got!r} != {value.strip()!r}")
            failures += 1
print(f"checked {root}")
sys.exit(1 if failures else 0)
