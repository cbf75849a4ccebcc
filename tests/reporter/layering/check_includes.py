#!/usr/bin/python3
"""Fails on an #include of the reporter that goes against its layers.

The reporter's folders may include only the folders this table allows (their own always): a new
dependency between folders is a decision, written here, not an accident found later. The table
holds today's dependencies, circles within capture included, so that it fails on any new one;
when the layers become libraries of their own, their link graph takes over.

usage: check_includes.py SOURCE_DIR      check the tree (SOURCE_DIR/src/reporter)
       check_includes.py --self-test     show that a planted upward include is caught
"""
import os
import re
import sys
import tempfile

# Folder under src/reporter -> the folders of the reporter it may include. "Qt" stands for the
# Qt headers, "driver" for the print program's folders.
ALLOWED = {
    "capture/codecs": set(),
    "capture/xml": set(),
    "capture/storage": {"capture/codecs", "capture/options"},
    "capture/options": {"capture/storage"},
    "capture/debug": {"capture/codecs", "capture/storage"},
    "capture/hook": {"capture/options", "capture/pipeline"},
    "capture/stack": {"capture/debug", "capture/hook"},
    "capture/log": {"capture/stack", "capture/storage", "capture/xml"},
    "capture/report": {"capture/log", "capture/options", "capture/stack", "capture/storage"},
    "capture/pipeline": {"capture/codecs", "capture/hook", "capture/log", "capture/options",
                         "capture/report", "capture/stack", "capture/storage",
                         "capture/watchdog", "capture/web_page"},
    "capture/watchdog": {"capture/options", "capture/pipeline", "capture/stack"},
    "capture/web_page": {"capture/options", "capture/pipeline"},
    "capture/leaks": {"capture/options", "capture/pipeline", "capture/report", "capture/stack"},
    "leaks": {"capture/*"},
    "delivery/disasm": {"capture/*"},
    "delivery/package": {"capture/*"},
    "delivery/mail": {"capture/*"},
    "delivery/sentry": {"capture/*"},
    "delivery/web": {"capture/*", "delivery/sentry"},
    "delivery/dialogs": {"capture/*"},
    "delivery/send": {"capture/*", "delivery/dialogs", "delivery/mail", "delivery/package",
                      "delivery/web"},
    "live": {"capture/*", "delivery/*"},
    "tools": {"capture/*", "delivery/*"},
    "ui": {"capture/*", "Qt"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)
SOURCE = (".h", ".hpp", ".cpp", ".c", ".inc")


def folder_of(relative):
    """The table's folder of a file under src/reporter, or None for a file of its own."""
    parts = relative.split("/")
    for depth in (2, 1):
        key = "/".join(parts[:depth])
        if len(parts) > depth and key in ALLOWED:
            return key
    return None


def target_of(header):
    """The table's folder an included header belongs to, "Qt", "driver", or None (system)."""
    if header.startswith("reporter/"):
        return folder_of(header[len("reporter/"):]) or header
    if re.match(r"Q[A-Za-z]*$|Qt[A-Za-z]*/", header):
        return "Qt"
    if header.split("/")[0] in ("driver", "data", "help"):
        return "driver"
    return None


def allowed(source, target):
    if target is None or target == source:
        return True
    for entry in ALLOWED[source]:
        if entry == target or (entry.endswith("/*") and target.startswith(entry[:-1])):
            return True
    return False


def violations(source_dir):
    root = os.path.join(source_dir, "src", "reporter")
    found = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            source = folder_of(relative)
            if source is None:
                found.append(f"src/reporter/{relative}: a folder that the layers table of "
                             f"{os.path.basename(__file__)} does not know")
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for header in INCLUDE.findall(text.read()):
                    target = target_of(header)
                    if not allowed(source, target):
                        found.append(f"src/reporter/{relative}: {source} may not include "
                                     f"{header} ({target})")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as tree:
        def plant(relative, text):
            path = os.path.join(tree, "src", "reporter", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write(text)

        plant("capture/stack/tracer.cpp", '#include "reporter/capture/debug/lines.h"\n'
              '#include <vector>\n')
        plant("delivery/send/flow.cpp", '#include "reporter/delivery/web/upload.h"\n')
        if violations(tree):
            print("self-test: allowed includes were refused:", violations(tree))
            return 1
        planted = [("capture/stack/tracer.cpp", '#include "reporter/delivery/send/flow.h"\n'),
                   ("delivery/mail/smtp.cpp", '#include "reporter/delivery/send/flow.h"\n'),
                   ("delivery/web/upload.cpp", "#include <QString>\n"),
                   ("capture/codecs/crc.cpp", '#include "reporter/capture/pipeline/entry.h"\n'),
                   ("live/start.cpp", '#include "driver/aplicacao.h"\n'),
                   ("capture/unknown/new.cpp", "#include <vector>\n")]
        for relative, text in planted:
            plant(relative, text)
            if not any(line.startswith(f"src/reporter/{relative}:") for line in violations(tree)):
                print(f"self-test: the planted {relative} was not caught")
                return 1
            os.remove(os.path.join(tree, "src", "reporter", relative))
    print("self-test: every planted upward include and unknown folder was caught")
    return 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(arguments[0])
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layers" if found else "layers kept")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
