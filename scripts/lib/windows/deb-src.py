#!/usr/bin/env python3
"""Prints a deb-src list for this machine's own Debian suites, taken from its apt sources.

Only entries of the running release (suites named after its codename) are kept, so third-party
archives without sources are left out. Reads both the one-line and the deb822 formats."""
import glob
import sys


def codename():
    with open("/etc/os-release") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    sys.exit("deb-src: no VERSION_CODENAME in /etc/os-release")


def one_line(path):
    for raw in open(path):
        words = raw.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        options = []
        if words and words[0].startswith("["):
            while words and not words[0].endswith("]"):
                options.append(words.pop(0))
            options.append(words.pop(0))
        if len(words) >= 3:
            yield " ".join(options).strip("[] ").split(), words[0], [words[1]], words[2:]


def deb822(path):
    text = open(path).read()
    for stanza in text.split("\n\n"):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip().lower()
                fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split():
            continue
        if fields.get("enabled", "yes").lower() == "no":
            continue
        options = [f"signed-by={fields['signed-by']}"] if "signed-by" in fields else []
        for uri in fields.get("uris", "").split():
            yield options, uri, fields.get("suites", "").split(), fields.get("components", "").split()


def main():
    release = codename()
    seen = set()
    files = glob.glob("/etc/apt/sources.list") + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    stanzas = [e for f in files for e in one_line(f)]
    stanzas += [e for f in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")) for e in deb822(f)]
    for options, uri, suites, components in stanzas:
        for suite in suites:
            if suite != release and not suite.startswith(release + "-") and not suite.startswith(release + "/"):
                continue
            line = "deb-src {}{} {} {}".format(
                "[" + " ".join(options) + "] " if options else "", uri, suite, " ".join(components))
            if line not in seen:
                seen.add(line)
                print(line)
    if not seen:
        sys.exit(f"deb-src: no apt source of {release} found")


main()
